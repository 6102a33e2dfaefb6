// Root finding over the last step: bracketing search by quadratic, secant, bisection and weighted steps,
// with sign hysteresis at zero left values and per-function crossing counters.
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "cvode_impl.h"
#include "sundials_math.h"

namespace {

// Locates the time at which user functions change sign between the last checked point and the end
// of the step or the requested output time. CVodeRootInit comes first, then cvRootCheckStart fills
// the left end (tlo, glo). cvRootCheckStep fills the right end (thi, ghi), runs cvRootfind and
// turns the result into the next left end. Inside the search, trial values pass through
// evaluate_at into grout, and update_bracket shrinks [tlo, thi] around the earliest crossing. All
// of this state lives in CVodeMem, so y, grout and the bracket are overwritten as the search
// proceeds.
constexpr int kUlpsOfTolerance = 10;
constexpr double kBisectionFallback = 0.9;
constexpr double kNearlyLinear = 1e-6;
constexpr int kIterationsBeforeWeighted = 8;
// Passed as the last argument of the root function, where 0 asks for an ordinary evaluation.
constexpr int kSaveState = 1;
constexpr int kRestoreState = 2;

enum class Strategy { quadratic, secant, bisection, weighted };

// side after a bracket update: the right end moved, or the left end.
constexpr int kRightMoved = 1;
constexpr int kLeftMoved = 2;

int sign_of(double x) { return (x > 0.0) - (x < 0.0); }

double presign(CVodeMem cv_mem, int i) {
    return cv_mem->rootPreSigns != nullptr ? static_cast<double>(cv_mem->rootPreSigns[i]) : 0.0;
}

// The gap to the next double above |h| + |tn| is one ulp at that size, so the tolerance grows with
// the time scale. For a sum of 1.5 the gap is about 2.2e-16 and the result about 2.2e-15.
double ten_ulps(CVodeMem cv_mem) {
    const double x = std::fabs(cv_mem->h) + std::fabs(cv_mem->tn);
    return kUlpsOfTolerance * (std::nextafter(x, DBL_MAX) - x);
}

void copy_values(const double* from, double* to, int n) {
    for (int i = 0; i < n; i++) to[i] = from[i];
}

void free_root_arrays(CVodeMem cv_mem) {
    // After a failed allocation nrtfn is still 0 and the workspace totals were never raised, so
    // they must not be lowered here. The amounts mirror those added in CVodeRootInit.
    if (cv_mem->nrtfn > 0) {
        cv_mem->lrw -= 3 * cv_mem->nrtfn;
        cv_mem->liw -= cv_mem->nrtfn;
    }
    std::free(cv_mem->glo);
    std::free(cv_mem->ghi);
    std::free(cv_mem->grout);
    std::free(cv_mem->iroots);
    std::free(cv_mem->rootCandidates);
    std::free(cv_mem->rootStartSigns);
    std::free(cv_mem->rootCrossings);
    cv_mem->glo = cv_mem->ghi = cv_mem->grout = nullptr;
    cv_mem->iroots = cv_mem->rootCandidates = cv_mem->rootStartSigns = cv_mem->rootCrossings = nullptr;
    // This array belongs to the caller, who handed it in through CVodeSetRootSigns, so it is only
    // forgotten and not freed.
    cv_mem->rootPreSigns = nullptr;
    // No function is left without its arrays.
    cv_mem->nrtfn = 0;
    cv_mem->gfun = nullptr;
}

// On failure some arrays may already be allocated, and the caller has to run free_root_arrays,
// which copes with the null ones. Zeroed memory makes the crossing counters start at 0.
bool allocate_root_arrays(CVodeMem cv_mem, int n) {
    const size_t count = static_cast<size_t>(n);
    cv_mem->glo = static_cast<double*>(std::calloc(count, sizeof(double)));
    cv_mem->ghi = static_cast<double*>(std::calloc(count, sizeof(double)));
    cv_mem->grout = static_cast<double*>(std::calloc(count, sizeof(double)));
    cv_mem->iroots = static_cast<int*>(std::calloc(count, sizeof(int)));
    cv_mem->rootCandidates = static_cast<int*>(std::calloc(count, sizeof(int)));
    cv_mem->rootStartSigns = static_cast<int*>(std::calloc(count, sizeof(int)));
    cv_mem->rootCrossings = static_cast<int*>(std::calloc(count, sizeof(int)));
    return cv_mem->glo && cv_mem->ghi && cv_mem->grout && cv_mem->iroots && cv_mem->rootCandidates &&
           cv_mem->rootStartSigns && cv_mem->rootCrossings;
}

// Interpolates the solution at t into y and leaves the function values in grout, so both lose
// their earlier contents. The evaluation is counted even when the root function reports a failure.
int evaluate_at(CVodeMem cv_mem, double t) {
    CVodeGetDky(cv_mem, t, 0, cv_mem->y);
    const int retval = cv_mem->gfun(t, cv_mem->y, cv_mem->grout, cv_mem->root_data, 0);
    cv_mem->nge++;
    return retval;
}

// The root function gets null pointers for state and output here, so it must look at the mode
// before touching either. Its return value is ignored and the call is not counted in nge.
void state_hook(CVodeMem cv_mem, int mode) { cv_mem->gfun(0.0, nullptr, nullptr, cv_mem->root_data, mode); }

bool crossed_at(CVodeMem cv_mem, int i, const double* gright) {
    return cvRootCrossed(presign(cv_mem, i), cv_mem->rootStartSigns[i], cv_mem->glo[i], gright[i]) == 1;
}

// Moves one bracket end to tmid, by whether a candidate crossed in [tlo, tmid].
void update_bracket(CVodeMem cv_mem, double tmid, int* imax, int* side) {
    // The test compares grout with the current glo, so it has to finish before the else branch
    // overwrites glo. One crossing candidate is enough to keep the left part, because the earliest
    // root is wanted.
    bool crossed = false;
    for (int k = 0; k < cv_mem->numRootCandidates && !crossed; k++) crossed = crossed_at(cv_mem, cv_mem->rootCandidates[k], cv_mem->grout);
    if (crossed) {
        cv_mem->thi = tmid;
        copy_values(cv_mem->grout, cv_mem->ghi, cv_mem->nrtfn);
    } else {
        cv_mem->tlo = tmid;
        copy_values(cv_mem->grout, cv_mem->glo, cv_mem->nrtfn);
    }
    if (cv_mem->thi == tmid) {
        *side = kRightMoved;
        // The search reports the right end of the bracket, so the saved state has to belong to
        // that point. Moves of the left end leave the earlier save in place.
        state_hook(cv_mem, kSaveState);
    } else {
        *side = kLeftMoved;
    }
    *imax = cvRootCandidates(cv_mem, 0);
}

// Illinois-weighted secant through the bracket ends; 0 when it cannot be formed, -1 when clipped.
int secant_step(CVodeMem cv_mem, double* tmid, double weight, int i) {
    // With a zero left value the formula would give back tlo itself and the bracket would not
    // shrink.
    if (cv_mem->glo[i] == 0.0) return 0;
    const double tlo = cv_mem->tlo;
    const double thi = cv_mem->thi;
    *tmid = thi - (thi - tlo) * cv_mem->ghi[i] / (cv_mem->ghi[i] - weight * cv_mem->glo[i]);
    // Rounding can put the estimate on or past an end; the neighbouring double keeps it off that
    // end. Unclipped example: tlo 0, thi 1, glo -1, ghi 3 and weight 1 give 1 - 3/4 = 0.25, while
    // weight 2 gives 1 - 3/5 = 0.4, closer to thi.
    if (*tmid <= tlo) {
        *tmid = std::nextafter(tlo, DBL_MAX);
        return -1;
    }
    if (*tmid >= thi) {
        *tmid = std::nextafter(thi, -DBL_MAX);
        return -1;
    }
    return 1;
}

// Three-point (Muller) estimate; 1 use tmid, -1 fall back to the secant at tmid, 0 bisect, or a failure.
int quadratic_step(CVodeMem cv_mem, double* tmid, int i, int first) {
    if (cv_mem->glo[i] == 0.0) return 0;
    CVodeMemRec& m = *cv_mem;
    // A parabola needs three points and a fresh bracket has two, so the secant estimate supplies
    // the middle one. The old ends are stored before update_bracket replaces one of them.
    if (first) {
        const int r = secant_step(cv_mem, tmid, 1.0, i);
        if (r != 1) return r;
        if (evaluate_at(cv_mem, *tmid) != 0) return CV_RTFUNC_FAIL;
        m.quadTLeft = m.tlo;
        m.quadGLeft = m.glo[i];
        m.quadTRight = m.thi;
        m.quadGRight = m.ghi[i];
        m.quadTMid = *tmid;
        m.quadGMid = m.grout[i];
        int imax2 = 0;
        int side2 = 0;
        update_bracket(cv_mem, *tmid, &imax2, &side2);
        // Another function now leads, or none does, so the stored points no longer fit the search.
        // The secant point is returned and cvRootfind restarts with the new function.
        if (imax2 != i) return 1;
    } else if (m.tlo < m.quadTMid && m.quadTMid < m.thi) {
        m.quadTLeft = m.tlo;
        m.quadGLeft = m.glo[i];
        m.quadTRight = m.thi;
        m.quadGRight = m.ghi[i];
    } else if (m.quadTMid > m.thi) {
        m.quadTRight = m.quadTMid;
        m.quadGRight = m.quadGMid;
        m.quadTMid = m.thi;
        m.quadGMid = m.ghi[i];
        m.quadTLeft = m.tlo;
        m.quadGLeft = m.glo[i];
    } else if (m.quadTMid < m.tlo) {
        m.quadTLeft = m.quadTMid;
        m.quadGLeft = m.quadGMid;
        m.quadTMid = m.tlo;
        m.quadGMid = m.glo[i];
        m.quadTRight = m.thi;
        m.quadGRight = m.ghi[i];
    } else if (m.quadTMid == m.thi) {
        m.quadTMid = m.thi;
        m.quadGMid = m.ghi[i];
        m.quadTLeft = m.tlo;
        m.quadGLeft = m.glo[i];
    } else {
        m.quadTMid = m.tlo;
        m.quadGMid = m.glo[i];
        m.quadTRight = m.thi;
        m.quadGRight = m.ghi[i];
    }

    const double tL = m.quadTLeft, gL = m.quadGLeft;
    const double tR = m.quadTRight, gR = m.quadGRight;
    const double tM = m.quadTMid, gM = m.quadGMid;
    const double d1 = (gM - gL) / (tM - tL);
    const double d2 = (gR - gM) / (tR - tM);
    // When the two chord slopes differ by less than about a millionth of the larger one, the
    // curvature is mostly rounding noise, so the secant takes over. Slopes 2 and 2.000001 already
    // count as linear.
    if (std::fmax(std::fabs(d1), std::fabs(d2)) * kNearlyLinear > std::fabs(d1 - d2)) return -1;
    const double d13 = (gL - gR) / (tL - tR);
    // w is the slope of the parabola at tM and a its leading coefficient. For g = t*t - 2 at times
    // 0, 1 and 2 the slopes are d1 = 1, d2 = 3 and d13 = 2, giving w = 2, a = 1, disc = 8 and c =
    // 1 + 2/4.83, about 1.414.
    const double w = d1 + d2 - d13;
    const double a = (d13 - d1) / (tR - tM);
    const double disc = w * w - 4.0 * a * gM;
    if (disc >= 0.0) {
        const double s = RSqrt(disc);
        if (w + s != 0.0) {
            const double c = tM - 2.0 * gM / (w + s);
            // A parabola may have its root outside the bracket, so each of the two solutions is
            // accepted only strictly between the ends. If neither fits, the secant estimate is
            // used.
            if (m.tlo < c && c < m.thi) {
                *tmid = c;
                return 1;
            }
        }
        if (w - s != 0.0) {
            const double c = tM - 2.0 * gM / (w - s);
            if (m.tlo < c && c < m.thi) {
                *tmid = c;
                return 1;
            }
        }
    }
    const int r = secant_step(cv_mem, tmid, 1.0, i);
    return r == 1 ? -1 : r;
}

// Splits the bracket by weight alone, ignoring the function values. Weight 1 gives the midpoint, 2
// a point two thirds of the way to thi, and 0.5 one third. Both formulas are equal algebraically.
double weighted_point(CVodeMem cv_mem, double weight) {
    const double tlo = cv_mem->tlo;
    const double thi = cv_mem->thi;
    double tmid = (weight >= 1.0) ? tlo + (thi - tlo) * weight / (weight + 1.0) : thi - (thi - tlo) / (weight + 1.0);
    if (tmid <= tlo) {
        tmid = std::nextafter(tlo, DBL_MAX);
    } else if (tmid >= thi) {
        tmid = std::nextafter(thi, -DBL_MAX);
    }
    return tmid;
}

double bisection_point(CVodeMem cv_mem) {
    double tmid = (cv_mem->tlo + cv_mem->thi) * 0.5;
    // In a very narrow bracket the midpoint can round onto an end. The replacement lies 0.9 of the
    // tolerance above tlo, but not beyond thi.
    if (tmid <= cv_mem->tlo || tmid >= cv_mem->thi) tmid = std::fmin(cv_mem->thi, cv_mem->tlo + kBisectionFallback * cv_mem->ttol);
    return tmid;
}

// No root in the interval: the bracket's right end is the result.
int finish_without_root(CVodeMem cv_mem) {
    cv_mem->trout = cv_mem->thi;
    copy_values(cv_mem->ghi, cv_mem->grout, cv_mem->nrtfn);
    for (int i = 0; i < cv_mem->nrtfn; i++) cv_mem->iroots[i] = 0;
    return 0;
}

int finish_with_root(CVodeMem cv_mem) {
    // The last trial may have moved the left end, so the state saved for the current thi is
    // brought back before that time is reported.
    state_hook(cv_mem, kRestoreState);
    cv_mem->trout = cv_mem->thi;
    copy_values(cv_mem->ghi, cv_mem->grout, cv_mem->nrtfn);
    for (int i = 0; i < cv_mem->nrtfn; i++) cv_mem->iroots[i] = 0;
    // Several functions can cross within the final bracket, so each candidate is tested again
    // rather than just the leading one. Every one that crosses is flagged and counted.
    for (int k = 0; k < cv_mem->numRootCandidates; k++) {
        const int i = cv_mem->rootCandidates[k];
        if (crossed_at(cv_mem, i, cv_mem->ghi)) {
            cv_mem->iroots[i] = 1;
            cv_mem->rootCrossings[i]++;
        }
    }
    return 1;
}

}  // namespace

// A left value of zero carries no sign, so the side it came from must be supplied. With a presign
// of -1, a positive right value is a crossing and a negative one is a mere touch. Without a
// presign, the right value must match startsign. A nonzero left value with a zero right value is
// not yet a crossing.
int cvRootCrossed(double presign_value, double startsign, double gleft, double gright) {
    if ((gleft < 0.0 && gright > 0.0) || (gleft > 0.0 && gright < 0.0)) return 1;
    if (gleft != 0.0) return 0;
    if (presign_value == 0.0) return ((gright > 0.0 && startsign > 0.0) || (gright < 0.0 && startsign < 0.0)) ? 1 : 0;
    return ((presign_value < 0.0 && gright > 0.0) || (presign_value > 0.0 && gright < 0.0)) ? 1 : 0;
}

// With init set, all functions are scanned, their right-end signs stored and the crossing ones
// listed. Later calls look only at that list, so init has to run first in a search. Returns the
// function expected to cross earliest, or -1 if none crosses.
int cvRootCandidates(CVodeMem cv_mem, int init) {
    int imax = -1;
    double maxfrac = 0.0;
    int appended = 0;
    const int count = init ? cv_mem->nrtfn : cv_mem->numRootCandidates;
    for (int k = 0; k < count; k++) {
        const int i = init ? k : cv_mem->rootCandidates[k];
        const double glo = cv_mem->glo[i];
        const double ghi = cv_mem->ghi[i];
        if (init) cv_mem->rootStartSigns[i] = sign_of(ghi);
        if (ghi == 0.0) {
            cv_mem->iroots[i] = 0;
            continue;
        }
        if (glo == 0.0) {
            const double p = presign(cv_mem, i);
            const int start = cv_mem->rootStartSigns[i];
            const bool crosses =
                (p == 0.0 && start != 0 && sign_of(ghi) == start) || (p < 0.0 && ghi > 0.0) || (p > 0.0 && ghi < 0.0);
            if (!crosses) continue;
            cv_mem->iroots[i] = 1;
            imax = i;
            // A root at tlo itself cannot be beaten by a secant estimate further right, so it gets
            // the full fraction.
            maxfrac = 1.0;
        } else if ((glo < 0.0) != (ghi < 0.0)) {
            cv_mem->iroots[i] = 1;
            // This is the distance of the secant root from thi as a share of the bracket, so the
            // largest value marks the earliest crossing. With glo -1 and ghi 3 it is 0.75, a root
            // one quarter of the way in.
            const double frac = std::fabs(ghi / (ghi - glo));
            if (frac > maxfrac) {
                maxfrac = frac;
                imax = i;
            }
        } else {
            cv_mem->iroots[i] = 0;
            continue;
        }
        if (init) cv_mem->rootCandidates[appended++] = i;
    }
    if (init) cv_mem->numRootCandidates = appended;
    return imax;
}

int cvRootfind(CVodeMem cv_mem) {
    int imax = cvRootCandidates(cv_mem, 1);
    if (imax == -1) return finish_without_root(cv_mem);
    // A bracket of zero width leaves nothing to search, so the flags come straight from the two
    // sets of values.
    if (cv_mem->tlo == cv_mem->thi) {
        cv_mem->trout = cv_mem->thi;
        for (int i = 0; i < cv_mem->nrtfn; i++) {
            cv_mem->grout[i] = cv_mem->ghi[i];
            cv_mem->iroots[i] = (cv_mem->ghi[i] != 0.0 && cv_mem->glo[i] * cv_mem->ghi[i] <= 0.0) ? 1 : 0;
        }
        return 1;
    }

    // Saved for the starting right end, so that a restore has something to return to even if only
    // the left end ever moves.
    state_hook(cv_mem, kSaveState);
    Strategy strategy = Strategy::quadratic;
    int first = 1;
    int side = 0;
    double weight = 1.0;
    double tmid = cv_mem->thi;
    for (int it = 0;;) {
        it++;
        switch (strategy) {
            case Strategy::quadratic: {
                const int r = quadratic_step(cv_mem, &tmid, imax, first);
                if (r == CV_RTFUNC_FAIL) {
                    state_hook(cv_mem, kRestoreState);
                    return CV_RTFUNC_FAIL;
                }
                if (r == 0) {
                    strategy = Strategy::bisection;
                    continue;
                }
                if (r == -1) {
                    // Matches neither side code, so the next update cannot look like a repeated
                    // move and the weight stays at 1.
                    side = -1;
                    strategy = Strategy::secant;
                    weight = 1.0;
                }
                break;
            }
            case Strategy::secant:
                if (secant_step(cv_mem, &tmid, weight, imax) == 0) {
                    strategy = Strategy::bisection;
                    continue;
                }
                break;
            case Strategy::bisection:
                tmid = bisection_point(cv_mem);
                break;
            case Strategy::weighted:
                tmid = weighted_point(cv_mem, weight);
                break;
        }

        first = 0;
        // A failed trial evaluation ends the search: its values would steer the bracket blindly.
        if (evaluate_at(cv_mem, tmid) != 0) {
            state_hook(cv_mem, kRestoreState);
            return CV_RTFUNC_FAIL;
        }
        const int previous_side = side;
        const int previous_imax = imax;
        update_bracket(cv_mem, tmid, &imax, &side);

        // Nothing crosses any more (a trial point hit an exact zero that the signs rule out).
        if (imax == -1) {
            state_hook(cv_mem, kRestoreState);
            return finish_without_root(cv_mem);
        }
        if (std::fabs(cv_mem->thi - cv_mem->tlo) <= cv_mem->ttol) break;

        // The stored parabola points hold values of the previous function, so first is set again
        // to rebuild them for the new one, with a new iteration count.
        if (imax != previous_imax) {
            side = -1;
            first = 1;
            strategy = Strategy::quadratic;
            it = 0;
            weight = 1.0;
        } else if (it == kIterationsBeforeWeighted) {
            side = -1;
            strategy = Strategy::weighted;
            weight = 1.0;
        } else if ((strategy == Strategy::secant || strategy == Strategy::weighted) && side == previous_side) {
            // The same end moving twice means the estimates fall short on that side. After two
            // left moves the weight doubles and pushes the next point towards thi; after two right
            // moves it halves and pulls it towards tlo.
            weight = (side == kLeftMoved) ? 2.0 * weight : 0.5 * weight;
        } else {
            weight = 1.0;
        }
    }
    return finish_with_root(cv_mem);
}

// Must run before the first cvRootCheckStep, which relies on tlo and glo being set. It also writes
// the starting signs into the caller's presign array, if there is one.
int cvRootCheckStart(CVodeMem cv_mem) {
    for (int i = 0; i < cv_mem->nrtfn; i++) cv_mem->iroots[i] = 0;
    cv_mem->tlo = cv_mem->tn;
    cv_mem->ttol = ten_ulps(cv_mem);
    const int retval = cv_mem->gfun(cv_mem->tlo, cv_mem->zn[0], cv_mem->glo, cv_mem->root_data, 0);
    cv_mem->nge++;
    if (retval != 0) return CV_RTFUNC_FAIL;
    // Values of a failed evaluation never reach the model's signs.
    if (cv_mem->rootPreSigns != nullptr) {
        for (int i = 0; i < cv_mem->nrtfn; i++) cv_mem->rootPreSigns[i] = sign_of(cv_mem->glo[i]);
    }
    return 0;
}

int cvRootCheckStep(CVodeMem cv_mem) {
    // The interval ends at tn unless the step has run past the requested output time. With
    // positive h, tn 5 and toutc 7 give thi = 5, while toutc 4 gives thi = 4 with an interpolated
    // solution.
    if (cv_mem->taskc == CV_ONE_STEP || (cv_mem->toutc - cv_mem->tn) * cv_mem->h >= 0.0) {
        cv_mem->thi = cv_mem->tn;
        N_VScale(1.0, cv_mem->zn[0], cv_mem->y);
    } else {
        cv_mem->thi = cv_mem->toutc;
        CVodeGetDky(cv_mem, cv_mem->thi, 0, cv_mem->y);
    }
    const int retval = cv_mem->gfun(cv_mem->thi, cv_mem->y, cv_mem->ghi, cv_mem->root_data, 0);
    cv_mem->nge++;
    if (retval != 0) return CV_RTFUNC_FAIL;

    cv_mem->ttol = ten_ulps(cv_mem);
    const int found = cvRootfind(cv_mem);
    if (found == CV_RTFUNC_FAIL) return CV_RTFUNC_FAIL;
    // The next interval starts where this one ended. After a root, glo holds the values just past
    // the crossing, so the same sign change is not found again.
    cv_mem->tlo = cv_mem->trout;
    copy_values(cv_mem->grout, cv_mem->glo, cv_mem->nrtfn);
    if (found == 0) return 0;
    // Trial evaluations left y at some other time, so the solution is interpolated again at the
    // root.
    CVodeGetDky(cv_mem, cv_mem->trout, 0, cv_mem->y);
    return 1;
}

extern "C" {

int CVodeRootInit(void* cvode_mem, int nrtfn, CVRootFn g, void* g_data) {
    constexpr const char* fname = "CVodeRootInit";
    if (cvode_mem == nullptr) {
        cvProcessError(nullptr, CV_MEM_NULL, CV_MODULE, fname, MSG_NULL_MEM);
        return CV_MEM_NULL;
    }
    auto* cv_mem = static_cast<CVodeMem>(cvode_mem);
    const int n = nrtfn < 0 ? 0 : nrtfn;
    // Arrays are kept when the count is unchanged, and the crossing counters then keep their
    // totals. A changed count releases everything and resets nrtfn to 0, which the paths below
    // depend on.
    if (n != cv_mem->nrtfn && cv_mem->nrtfn > 0) free_root_arrays(cv_mem);
    cv_mem->numRootCandidates = -1;
    if (n == 0) {
        cv_mem->nrtfn = 0;
        cv_mem->gfun = nullptr;
        cv_mem->root_data = nullptr;
        return CV_SUCCESS;
    }
    cv_mem->root_data = g_data;
    if (n == cv_mem->nrtfn) {
        if (g != nullptr) {
            cv_mem->gfun = g;
            return CV_SUCCESS;
        }
        free_root_arrays(cv_mem);
        cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, fname, "g = NULL illegal.");
        return CV_ILL_INPUT;
    }
    if (g == nullptr) {
        cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, fname, "g = NULL illegal.");
        return CV_ILL_INPUT;
    }
    if (!allocate_root_arrays(cv_mem, n)) {
        free_root_arrays(cv_mem);
        cvProcessError(cv_mem, CV_MEM_FAIL, CV_MODULE, fname, MSG_MEM_FAIL);
        return CV_MEM_FAIL;
    }
    cv_mem->nrtfn = n;
    cv_mem->gfun = g;
    // Presigns have to be set after this call, since installing a new set of functions drops the
    // pointer.
    cv_mem->rootPreSigns = nullptr;
    cv_mem->lrw += 3 * n;
    cv_mem->liw += n;
    return CV_SUCCESS;
}

// Only the pointer is stored, so the array must hold nrtfn entries and outlive its use here.
// cvRootCheckStart writes to it as well.
void CVodeSetRootSigns(void* cvode_mem, int* signs) {
    if (cvode_mem != nullptr) static_cast<CVodeMem>(cvode_mem)->rootPreSigns = signs;
}

void CVodeSetRootHysteresis(void* cvode_mem, int hysteresis) {
    if (cvode_mem != nullptr) static_cast<CVodeMem>(cvode_mem)->rootHysteresis = hysteresis;
}

void CVodeSetRootEpsilon(void* cvode_mem, double epsilon) {
    if (cvode_mem != nullptr) static_cast<CVodeMem>(cvode_mem)->rootEpsilon = std::fabs(epsilon);
}

// Replaces the left-end values that the next step is compared with, so it changes which crossings
// are detected. The input needs nrtfn entries.
void CVodeSetRootValues(void* cvode_mem, const double* values) {
    if (cvode_mem == nullptr || values == nullptr) return;
    auto* cv_mem = static_cast<CVodeMem>(cvode_mem);
    copy_values(values, cv_mem->glo, cv_mem->nrtfn);
}

int CVodeGetRootCounters(void* cvode_mem, int* counters) {
    if (cvode_mem == nullptr) {
        cvProcessError(nullptr, CV_MEM_NULL, CV_MODULE, "CVodeGetRootCounters", MSG_NULL_MEM);
        return CV_MEM_NULL;
    }
    auto* cv_mem = static_cast<CVodeMem>(cvode_mem);
    // The caller provides room for nrtfn entries. Reading does not reset the totals.
    for (int i = 0; i < cv_mem->nrtfn; i++) counters[i] = cv_mem->rootCrossings[i];
    return CV_SUCCESS;
}

int CVodeGetNumRootLocations(void) { return 0; }

}  // extern "C"
