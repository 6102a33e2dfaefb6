// The integration step: CVode, the initial step, the BDF/Adams step with its corrector, error test and
// step/order selection, and interpolation inside the last step.
#include <algorithm>
#include <cmath>

#include "cvode_impl.h"
#include "sundials_math.h"

namespace {

constexpr double kRoundoffFactor = 100.0;       // troundoff = 100*uround*(|tn| + |h|)
constexpr double kStopApproach = 4.0;           // stop time approached by (1 - 4*uround)
// Bounds of the first-step search. With tn = 0 and tout = 10 the lower bound is 100*10*uround =
// 1000*uround, and the upper one starts at 0.1*10 = 1 before the solution's own scale can reduce
// it.
constexpr double kHinLowerFactor = 100.0;
constexpr double kHinUpperFactor = 0.1;
constexpr double kHinBias = 0.5;
// A recoverable right-hand-side failure cuts the trial step to a fifth. With four attempts in each
// of four passes the search costs at most 16 evaluations.
constexpr double kHinCut = 0.2;
constexpr int kHinPasses = 4;
// Growth limit that cvStep leaves in etamax after a success. A failed attempt sets etamax to 1
// instead, which prepare_next_step reads as "do not grow now".
constexpr double kEtaMaxAfterStep = 5.0;
constexpr double kEtaMinErrFail = 0.1;
constexpr double kEtaMaxErrFail = 0.2;
constexpr double kEtaMinConvFail = 0.25;
// Step changes below this factor are not made: rescaling the history and refreshing the iteration
// matrix would cost more than a slightly longer step gains.
constexpr double kEtaThreshold = 1.5;
// Safety factors on the error estimates for orders q-1, q and q+1. The larger one for q+1 makes
// raising the order harder than keeping it.
constexpr double kBiasQm1 = 6.0;
constexpr double kBiasQ = 6.0;
constexpr double kBiasQp1 = 10.0;
// Keeps the reciprocal in the step-ratio formulas finite when the error norm is zero: the ratio is
// then 1e6, and etamax cuts it.
constexpr double kEtaAddon = 1e-6;
// Lets a step that differs from hmin by rounding count as being at hmin, where it cannot be
// shortened further.
constexpr double kHminFuzz = 1.000001;
constexpr int kErrFailsBeforeOrderDrop = 3;
constexpr int kErrFailsBeforeEtaCap = 2;
constexpr int kLongWait = 10;
// Reaching the failure count is not enough to give up: the step must also be below this absolute
// size, so longer steps go on being shortened.
constexpr double kGiveUpStep = 1e-10;
// Far more failed attempts than shrinking a step from any finite size down to kGiveUpStep takes.
constexpr int kMaxAttemptsPerStep = 1000;
// The convergence rate estimate may fall to no less than 0.3 of its previous value per iteration,
// so one lucky small correction cannot end the iteration too early.
constexpr double kRateDecay = 0.3;
constexpr double kDivergence = 2.0;
// A Newton iteration that has used up maxcor, or looks divergent, goes on while its convergence
// measure is below 1.1, but no further once five iterations are reached.
constexpr double kNearConvergence = 1.1;
constexpr int kExtendedIterCap = 5;
constexpr double kDampedWindowLow = 1.0;
constexpr double kDampedWindowHigh = 1.5;
constexpr double kDampedFactor = 0.5;
constexpr int kStepsBetweenSetups = 20;
constexpr double kGamratChange = 0.3;
constexpr double kZeroXistarInv = 1e-4;

constexpr const char* kFn = "CVode";
constexpr const char* kMsgTstopBehind = "tstop is behind current t = %lgin the direction of integration.";

double troundoff_of(CVodeMem cv_mem) {
    return kRoundoffFactor * cv_mem->uround * (std::fabs(cv_mem->tn) + std::fabs(cv_mem->h));
}

// Stopping short by 4*uround of the distance keeps tn + h from rounding past tstop. The gap stays
// inside troundoff (100*uround), so the arrival test still recognises the stop time.
double stop_factor(CVodeMem cv_mem) { return 1.0 - kStopApproach * cv_mem->uround; }

// ---- failure report ----

int handle_failure(CVodeMem cv_mem, int flag) {
    // Reports the failure and hands the flag back unchanged, so callers can return the result
    // directly. A flag without a case here passes through without a message.
    const double tn = cv_mem->tn;
    const double h = cv_mem->h;
    switch (flag) {
        case CV_ERR_FAILURE:
            cvProcessError(cv_mem, flag, CV_MODULE, kFn,
                           "At t = %lg and h = %lg, the error test failed repeatedly or with |h| = hmin.", tn, h);
            break;
        case CV_CONV_FAILURE:
            cvProcessError(cv_mem, flag, CV_MODULE, kFn,
                           "At t = %lg and h = %lg, the corrector convergence test failed repeatedly or with |h| = hmin.",
                           tn, h);
            break;
        case CV_LSETUP_FAIL:
            cvProcessError(cv_mem, flag, CV_MODULE, kFn, "At t = %lg, the setup routine failed in an unrecoverable manner.", tn);
            break;
        case CV_LSOLVE_FAIL:
            cvProcessError(cv_mem, flag, CV_MODULE, kFn, "At t = %lg, the solve routine failed in an unrecoverable manner.", tn);
            break;
        case CV_RHSFUNC_FAIL:
            cvProcessError(cv_mem, flag, CV_MODULE, kFn,
                           "At t = %lg, the right-hand side routine failed in an unrecoverable manner.", tn);
            break;
        case CV_REPTD_RHSFUNC_ERR:
            cvProcessError(cv_mem, flag, CV_MODULE, kFn, "At t = %lg repeated recoverable right-hand side function errors.", tn);
            break;
        case CV_UNREC_RHSFUNC_ERR:
            cvProcessError(cv_mem, flag, CV_MODULE, kFn,
                           "At t = %lg, the right-hand side failed in a recoverable manner, but no recovery is possible.", tn);
            break;
        case CV_RTFUNC_FAIL:
            cvProcessError(cv_mem, flag, CV_MODULE, kFn, MSG_RTFUNC_FAILED, tn);
            break;
        case CV_TOO_CLOSE:
            cvProcessError(cv_mem, flag, CV_MODULE, kFn, "tout too close to t0 to start integration.");
            break;
        default:
            break;
    }
    return flag;
}

// ---- initial step ----

double upper_bound_h0(CVodeMem cv_mem, double tdist) {
    // Finds a step over which no component should change by more than a tenth of its size plus its
    // error allowance 1/ewt. For y = 1, ewt = 10, y' = 4 the allowance is 0.2, hub_inv is 20, and
    // with tdist = 1 the bound drops from 0.1 to 0.05. Uses acor and tempv as scratch.
    N_VAbs(cv_mem->zn[0], cv_mem->acor);
    cv_mem->efun(cv_mem->zn[0], cv_mem->tempv, cv_mem->e_data);
    N_VInv(cv_mem->tempv, cv_mem->tempv);
    N_VLinearSum(kHinUpperFactor, cv_mem->acor, 1.0, cv_mem->tempv, cv_mem->tempv);
    N_VAbs(cv_mem->zn[1], cv_mem->acor);
    N_VDiv(cv_mem->acor, cv_mem->tempv, cv_mem->tempv);
    const double hub_inv = N_VMaxNorm(cv_mem->tempv);
    double hub = kHinUpperFactor * tdist;
    if (hub * hub_inv > 1.0) hub = 1.0 / hub_inv;
    return hub;
}

// Estimate of the second derivative's norm from one right-hand side call at tn + hg.
int ydd_norm(CVodeMem cv_mem, double hg, double* yddnrm) {
    // Euler trial point. zn[1] still holds the plain derivative here, because first_call
    // multiplies it by h only after the initial step is chosen.
    N_VLinearSum(hg, cv_mem->zn[1], 1.0, cv_mem->zn[0], cv_mem->y);
    const int retval = cv_mem->f(cv_mem->tn + hg, cv_mem->y, cv_mem->tempv, cv_mem->f_data);
    cv_mem->nfe++;
    if (retval != 0) return retval;
    // The change in the derivative divided by the signed hg approximates y'', for both directions
    // of integration.
    N_VLinearSum(1.0, cv_mem->tempv, -1.0, cv_mem->zn[1], cv_mem->tempv);
    N_VScale(1.0 / hg, cv_mem->tempv, cv_mem->tempv);
    *yddnrm = N_VWrmsNorm(cv_mem->tempv, cv_mem->ewt);
    return 0;
}

int initial_step(CVodeMem cv_mem, double tout) {
    const double tdiff = tout - cv_mem->tn;
    if (tdiff == 0.0) return CV_TOO_CLOSE;
    const double sign = (tdiff > 0.0) ? 1.0 : -1.0;
    const double tdist = std::fabs(tdiff);
    // Below two rounding units of the larger time, tn and tout cannot be told apart well enough to
    // fix a step or even its direction.
    const double tround = cv_mem->uround * std::max(std::fabs(cv_mem->tn), std::fabs(tout));
    if (tdist < 2.0 * tround) return CV_TOO_CLOSE;

    const double hlb = kHinLowerFactor * tround;
    const double hub = upper_bound_h0(cv_mem, tdist);
    double hg = RSqrt(hlb * hub);
    // The bounds cross when the solution changes very fast or the interval is tiny. Their
    // geometric mean is then taken without further evaluations.
    if (hub < hlb) {
        cv_mem->h = sign * hg;
        return CV_SUCCESS;
    }

    bool accepted = false;
    double hs = hg;
    double hnew = hg;
    double yddnrm = 0.0;
    // Each pass evaluates y'' at hg, cutting hg after recoverable failures, and derives a better
    // guess from it. An accepted guess is still evaluated in the following pass, so the step
    // finally used is one at which f succeeded.
    for (int pass = 1; pass <= kHinPasses; pass++) {
        bool evaluated = false;
        for (int attempt = 1; attempt <= kHinPasses; attempt++) {
            const int retval = ydd_norm(cv_mem, sign * hg, &yddnrm);
            if (retval < 0) return CV_RHSFUNC_FAIL;
            if (retval == 0) {
                evaluated = true;
                break;
            }
            hg *= kHinCut;
        }
        if (!evaluated) {
            // From the third pass on, the search can fall back to hs, the last step with a
            // successful evaluation. Earlier the failure is reported.
            if (pass <= 2) return CV_REPTD_RHSFUNC_ERR;
            hnew = hs;
            break;
        }
        hs = hg;
        if (accepted || pass == kHinPasses) {
            hnew = hg;
            break;
        }
        // Chooses h so that h*h*yddnrm/2 = 1, the size of the second-order term in the error norm.
        // With yddnrm = 200 and hub = 1 this gives sqrt(0.01) = 0.1. If even hub keeps that term
        // below 1, the guess moves towards hub by a geometric mean.
        hnew = (yddnrm * hub * hub > 2.0) ? RSqrt(2.0 / yddnrm) : RSqrt(hg * hub);
        const double hrat = hnew / hg;
        if (hrat > 0.5 && hrat < 2.0) accepted = true;
        // A guess that wants to more than double after the first pass is not followed; the step
        // already evaluated is kept.
        if (pass > 1 && hrat > 2.0) {
            hnew = hg;
            accepted = true;
        }
        hg = hnew;
    }
    // The halved guess is raised to hlb first and cut to hub last, so the upper bound prevails.
    // The sign is restored here, as the search works on magnitudes.
    cv_mem->h = sign * std::min(hub, std::max(hlb, kHinBias * hnew));
    return CV_SUCCESS;
}

int initial_setup(CVodeMem cv_mem) {
    constexpr const char* fname = "CVInitialSetup";
    // The built-in weight function takes the integrator record as its data. With CV_WF the user's
    // function and its own data pointer stay in place and must be present.
    if (cv_mem->itol != CV_WF) {
        cv_mem->efun = CVEwtSet;
        cv_mem->e_data = cv_mem;
    } else if (cv_mem->efun == nullptr) {
        cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, fname, "itol = CV_WF but no EwtSet function was provided.");
        return CV_ILL_INPUT;
    }
    // The weights are needed before the first step: initial_step measures y'' with them, and
    // step_loop does not recompute them while nst is 0.
    if (cv_mem->efun(cv_mem->zn[0], cv_mem->ewt, cv_mem->e_data) != 0) {
        cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, fname,
                       cv_mem->itol == CV_WF ? "The user-provide EwtSet function failed."
                                             : "Initial ewt has component(s) equal to zero (illegal).");
        return CV_ILL_INPUT;
    }
    // Newton iteration cannot run without a solve routine, whereas linit is optional. Functional
    // iteration uses neither, so nothing is checked for it.
    if (cv_mem->iter == CV_NEWTON) {
        if (cv_mem->lsolve == nullptr) {
            cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, fname, "The linear solver's solve routine is NULL.");
            return CV_ILL_INPUT;
        }
        if (cv_mem->linit != nullptr && cv_mem->linit(cv_mem) != 0) {
            cvProcessError(cv_mem, CV_LINIT_FAIL, CV_MODULE, fname, "The linear solver's init routine failed.");
            return CV_LINIT_FAIL;
        }
    }
    return CV_SUCCESS;
}

// Set-up of the first call after allocation or re-initialisation.
int first_call(CVodeMem cv_mem, double tout) {
    // Order matters: weights and solver first, then the derivative at tn, then the step size that
    // needs both, then its limits, and only then the scaling of zn[1].
    if (int flag = initial_setup(cv_mem); flag != CV_SUCCESS) return flag;

    // The derivative goes into zn[1] unscaled, the form in which upper_bound_h0 and ydd_norm read
    // it.
    const int retval = cv_mem->f(cv_mem->tn, cv_mem->zn[0], cv_mem->zn[1], cv_mem->f_data);
    cv_mem->nfe++;
    if (retval < 0) {
        cvProcessError(cv_mem, CV_RHSFUNC_FAIL, CV_MODULE, kFn,
                       "At t = %lg, the right-hand side routine failed in an unrecoverable manner.", cv_mem->tn);
        return CV_RHSFUNC_FAIL;
    }
    if (retval > 0) {
        cvProcessError(cv_mem, CV_FIRST_RHSFUNC_ERR, CV_MODULE, kFn, "The right-hand side routine failed at the first call.");
        return CV_FIRST_RHSFUNC_ERR;
    }

    // A zero hin asks for an automatic initial step. A given one must point from tn towards tout.
    cv_mem->h = cv_mem->hin;
    if (cv_mem->h == 0.0) {
        if (int flag = initial_step(cv_mem, tout); flag != CV_SUCCESS) return handle_failure(cv_mem, flag);
    } else if ((tout - cv_mem->tn) * cv_mem->h < 0.0) {
        cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, kFn, "h0 and tout - t0 inconsistent.");
        return CV_ILL_INPUT;
    }
    // The maximum is applied before the minimum, so hmin prevails if the two conflict. With |h| =
    // 2 and hmax_inv = 1, rh = 2 and h is halved; a zero hmax_inv sets no limit.
    const double rh = std::fabs(cv_mem->h) * cv_mem->hmax_inv;
    if (rh > 1.0) cv_mem->h /= rh;
    if (std::fabs(cv_mem->h) < cv_mem->hmin) cv_mem->h *= cv_mem->hmin / std::fabs(cv_mem->h);

    if (cv_mem->istop) {
        if ((cv_mem->tstop - cv_mem->tn) * cv_mem->h < 0.0) {
            cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, kFn, kMsgTstopBehind, cv_mem->tn);
            return CV_ILL_INPUT;
        }
        // Multiplying by h makes the comparison hold for both directions of integration: the
        // product is positive when the step would pass tstop.
        if ((cv_mem->tn + cv_mem->h - cv_mem->tstop) * cv_mem->h > 0.0)
            cv_mem->h = stop_factor(cv_mem) * (cv_mem->tstop - cv_mem->tn);
    }

    // hscale is the step size the history array is scaled for. It has to equal h when zn[1]
    // becomes h*y' below, since cvRescale works from it.
    cv_mem->hscale = cv_mem->h;
    cv_mem->h0u = cv_mem->h;
    cv_mem->hprime = cv_mem->h;
    N_VScale(cv_mem->h, cv_mem->zn[1], cv_mem->zn[1]);

    if (cv_mem->nrtfn > 0 && cvRootCheckStart(cv_mem) == CV_RTFUNC_FAIL) {
        cvProcessError(cv_mem, CV_RTFUNC_FAIL, CV_MODULE, "CVRcheck1", MSG_RTFUNC_FAILED, cv_mem->tn);
        return CV_RTFUNC_FAIL;
    }
    return CV_SUCCESS;
}

// Returns the solution at the end of the last step.
int return_step_end(CVodeMem cv_mem, N_Vector yout, double* tret, int flag) {
    *tret = cv_mem->tretlast = cv_mem->tn;
    N_VScale(1.0, cv_mem->zn[0], yout);
    return flag;
}

// Returns the solution interpolated at the stop time.
int return_at_tstop(CVodeMem cv_mem, N_Vector yout, double* tret) {
    // Interpolation fails if tstop lies behind the last step, so the error is reported as a stop
    // time behind tn.
    if (CVodeGetDky(cv_mem, cv_mem->tstop, 0, yout) != CV_SUCCESS) {
        cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, kFn, kMsgTstopBehind, cv_mem->tn);
        return CV_ILL_INPUT;
    }
    *tret = cv_mem->tretlast = cv_mem->tstop;
    return CV_TSTOP_RETURN;
}

// Shortens the next step so that it ends at the stop time.
void approach_tstop(CVodeMem cv_mem) {
    // With tn = 9, hprime = 2 and tstop = 10 the step would end at 11, so hprime becomes 1 less
    // the rounding margin. eta is recomputed with it because cvRescale works from eta, not from
    // hprime.
    if ((cv_mem->tn + cv_mem->hprime - cv_mem->tstop) * cv_mem->h > 0.0) {
        cv_mem->hprime = (cv_mem->tstop - cv_mem->tn) * stop_factor(cv_mem);
        cv_mem->eta = cv_mem->hprime / cv_mem->h;
    }
}

// Checks of later calls before any new step; returns 1 when the step loop is to run, else the call's result.
constexpr int kContinueStepping = 1000;

int later_call(CVodeMem cv_mem, double tout, N_Vector yout, double* tret) {
    // The last internal step may have gone beyond what the caller was given. Roots in that stretch
    // are looked at first, then a tout or step end already covered, and then the stop time, so no
    // new step is taken while an answer is at hand.
    const double troundoff = troundoff_of(cv_mem);
    if (cv_mem->nrtfn > 0 && std::fabs(cv_mem->tn - cv_mem->tretlast) > troundoff) {
        const int irfndp = cv_mem->irfnd;
        const int ret = cvRootCheckStep(cv_mem);
        if (ret == CV_RTFUNC_FAIL) {
            cvProcessError(cv_mem, CV_RTFUNC_FAIL, CV_MODULE, "CVRcheck3", MSG_RTFUNC_FAILED, cv_mem->tlo);
            return CV_RTFUNC_FAIL;
        }
        if (ret == 1) {
            cv_mem->irfnd = 1;
            *tret = cv_mem->tretlast = cv_mem->tlo;
            return CV_ROOT_RETURN;
        }
        cv_mem->irfnd = 0;
        if (irfndp == 1 && cv_mem->taskc == CV_ONE_STEP) return return_step_end(cv_mem, yout, tret, CV_SUCCESS);
    }
    if (cv_mem->istop && (cv_mem->tstop - cv_mem->tn) * cv_mem->h < 0.0) {
        cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, kFn, kMsgTstopBehind, cv_mem->tn);
        return CV_ILL_INPUT;
    }
    // The previous step already covers tout. If the solver stands at tn = 5.3 and tout = 5 is
    // asked for, the result is interpolated without stepping.
    if (cv_mem->taskc == CV_NORMAL && (cv_mem->tn - tout) * cv_mem->h >= 0.0) {
        if (CVodeGetDky(cv_mem, tout, 0, yout) != CV_SUCCESS) {
            cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, kFn,
                           "Trouble interpolating at tout = %lg. tout too far back in direction of integration", tout);
            return CV_ILL_INPUT;
        }
        *tret = cv_mem->tretlast = tout;
        return CV_SUCCESS;
    }
    // In one-step mode a root return can leave the end of the step undelivered. It is handed out
    // now, before another step is taken.
    if (cv_mem->taskc == CV_ONE_STEP && std::fabs(cv_mem->tn - cv_mem->tretlast) > troundoff)
        return return_step_end(cv_mem, yout, tret, CV_SUCCESS);
    if (cv_mem->istop) {
        if (std::fabs(cv_mem->tn - cv_mem->tstop) <= troundoff) return return_at_tstop(cv_mem, yout, tret);
        approach_tstop(cv_mem);
    }
    // This value must differ from the result codes, because CVode returns anything else to the
    // caller at once.
    return kContinueStepping;
}

int step_loop(CVodeMem cv_mem, double tout, N_Vector yout, double* tret) {
    // nstloc counts the steps of this call alone, so mxstep limits one call and a repeated call
    // gets a new allowance.
    for (int nstloc = 0;; nstloc++) {
        cv_mem->next_h = cv_mem->h;
        cv_mem->next_q = cv_mem->q;

        // The weights depend on the solution, so they are renewed from the accepted zn[0] before
        // each step. On the first step those of initial_setup are still current.
        if (cv_mem->nst > 0 && cv_mem->efun(cv_mem->zn[0], cv_mem->ewt, cv_mem->e_data) != 0) {
            cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, kFn,
                           cv_mem->itol == CV_WF ? "At t = %lg, the user-provide EwtSet function failed."
                                                 : "At t = %lg, a component of ewt has become <= 0.",
                           cv_mem->tn);
            return return_step_end(cv_mem, yout, tret, CV_ILL_INPUT);
        }
        if (nstloc >= cv_mem->mxstep) {
            cvProcessError(cv_mem, CV_TOO_MUCH_WORK, CV_MODULE, kFn, "At t = %lg, mxstep steps taken before reaching tout.",
                           cv_mem->tn);
            return return_step_end(cv_mem, yout, tret, CV_TOO_MUCH_WORK);
        }
        // A value above 1 means the tolerances ask for less than rounding error in the solution.
        // The value is doubled before returning, leaving the caller a factor with some margin for
        // loosening the tolerances.
        cv_mem->tolsf = cv_mem->uround * N_VWrmsNorm(cv_mem->zn[0], cv_mem->ewt);
        if (cv_mem->tolsf > 1.0) {
            cvProcessError(cv_mem, CV_TOO_MUCH_ACC, CV_MODULE, kFn, "At t = %lg, too much accuracy requested.", cv_mem->tn);
            return_step_end(cv_mem, yout, tret, CV_TOO_MUCH_ACC);
            cv_mem->tolsf *= 2.0;
            return CV_TOO_MUCH_ACC;
        }
        cv_mem->tolsf = 1.0;

        // The step is too small to change tn in floating point. This is a warning and not an
        // error; after mxhnil of them the messages stop while nhnil goes on counting.
        if (cv_mem->tn + cv_mem->h == cv_mem->tn) {
            cv_mem->nhnil++;
            if (cv_mem->nhnil <= cv_mem->mxhnil)
                cvProcessError(cv_mem, CV_WARNING, CV_MODULE, kFn,
                               "Internal t = %lg and h = %lg are such that t + h = t on the next step. The solver will "
                               "continue anyway.",
                               cv_mem->tn, cv_mem->h);
            if (cv_mem->nhnil == cv_mem->mxhnil)
                cvProcessError(cv_mem, CV_WARNING, CV_MODULE, kFn,
                               "The above warning has been issued mxhnil times and will not be issued again for this "
                               "problem.");
        }

        if (int kflag = cvStep(cv_mem); kflag != CV_SUCCESS)
            return return_step_end(cv_mem, yout, tret, handle_failure(cv_mem, kflag));

        // The checks after a step run in a fixed order: roots, tout, tstop, then one-step return.
        // A root inside the step is thus reported before a tout that the same step has passed.
        if (cv_mem->nrtfn > 0) {
            const int ret = cvRootCheckStep(cv_mem);
            if (ret == 1) {
                cv_mem->irfnd = 1;
                *tret = cv_mem->tretlast = cv_mem->tlo;
                return CV_ROOT_RETURN;
            }
            if (ret == CV_RTFUNC_FAIL) {
                cvProcessError(cv_mem, CV_RTFUNC_FAIL, CV_MODULE, "CVRcheck3", MSG_RTFUNC_FAILED, cv_mem->tlo);
                return CV_RTFUNC_FAIL;
            }
        }
        if (cv_mem->taskc == CV_NORMAL && (cv_mem->tn - tout) * cv_mem->h >= 0.0) {
            *tret = cv_mem->tretlast = tout;
            // The step normally overshoots tout, and the result is interpolated back. tn stays at
            // the step's end, from which later calls carry on.
            CVodeGetDky(cv_mem, tout, 0, yout);
            cv_mem->next_q = cv_mem->qprime;
            cv_mem->next_h = cv_mem->hprime;
            return CV_SUCCESS;
        }
        // If the stop time has not been reached, the next step is clipped before the loop repeats
        // or returns, so the limit is in place for the next cvStep.
        if (cv_mem->istop) {
            if (std::fabs(cv_mem->tn - cv_mem->tstop) <= troundoff_of(cv_mem)) {
                CVodeGetDky(cv_mem, cv_mem->tstop, 0, yout);
                *tret = cv_mem->tretlast = cv_mem->tstop;
                return CV_TSTOP_RETURN;
            }
            approach_tstop(cv_mem);
        }
        if (cv_mem->taskc == CV_ONE_STEP) {
            cv_mem->next_q = cv_mem->qprime;
            cv_mem->next_h = cv_mem->hprime;
            return return_step_end(cv_mem, yout, tret, CV_SUCCESS);
        }
    }
}

// ---- step internals ----

void restore_prediction(CVodeMem cv_mem, double saved_t) {
    // Undoes predict by subtracting in the same order: for q = 2, (a+b+c, b+2c, c) returns to (a,
    // b, c). Since q sets the number of passes, this must run before the order is changed.
    cv_mem->tn = saved_t;
    for (int k = 1; k <= cv_mem->q; k++)
        for (int j = cv_mem->q; j >= k; j--) N_VLinearSum(1.0, cv_mem->zn[j - 1], -1.0, cv_mem->zn[j], cv_mem->zn[j - 1]);
}

void predict(CVodeMem cv_mem) {
    // Advances the history to the new time by repeated additions, a multiplication with Pascal's
    // triangle. For q = 2, (a, b, c) becomes (a+b+c, b+2c, c), in place and without a second
    // array.
    cv_mem->tn += cv_mem->h;
    // Clipping keeps rounding in tn + h from evaluating the right-hand side beyond the stop time.
    if (cv_mem->istop && (cv_mem->tn - cv_mem->tstop) * cv_mem->h > 0.0) cv_mem->tn = cv_mem->tstop;
    for (int k = 1; k <= cv_mem->q; k++)
        for (int j = cv_mem->q; j >= k; j--) N_VLinearSum(1.0, cv_mem->zn[j - 1], 1.0, cv_mem->zn[j], cv_mem->zn[j - 1]);
}

double alt_sum(int iend, const double* a, int k) {
    // Sums a[i]/(i+k) with alternating signs, which up to sign is the integral of x^(k-1) times
    // the polynomial a over [-1, 0]. For a = {1, 1} and k = 1 it gives 1 - 1/2 = 0.5.
    if (iend < 0) return 0.0;
    double sum = 0.0;
    int sign = 1;
    for (int i = 0; i <= iend; i++) {
        sum += sign * (a[i] / (i + k));
        sign = -sign;
    }
    return sum;
}

void set_adams(CVodeMem cv_mem) {
    double* l = cv_mem->l;
    double* tq = cv_mem->tq;
    const int q = cv_mem->q;
    const double h = cv_mem->h;
    // Order 1 has fixed coefficients. Returning here also keeps the general path from running
    // without a previous step in tau.
    if (q == 1) {
        l[0] = l[1] = tq[1] = tq[5] = 1.0;
        tq[2] = 2.0;
        tq[3] = 12.0;
        tq[4] = cv_mem->nlscoef * tq[2];
        return;
    }
    // m holds the product of the factors (1 + x*h/hsum) over the past steps, built one factor per
    // pass. For q = 2 and equal steps m = {1, 1}, M0 = 1/2 and M1 = 1/6, so l = {1, 2, 1} and
    // tq[2] = 2*(1/2)/(1/6) = 6.
    double m[L_MAX] = {1.0};
    double hsum = h;
    for (int j = 1; j <= q - 1; j++) {
        // The constant for order q-1 needs the product before its last factor is included, so it
        // is taken here, and just when the next step may change the order.
        if (j == q - 1 && cv_mem->qwait == 1) tq[1] = m[q - 2] / (q * alt_sum(q - 2, m, 2));
        // Running i downwards uses each m[i-1] before it is updated, so the product can be formed
        // in place.
        for (int i = j; i >= 1; i--) m[i] = m[i] + m[i - 1] * h / hsum;
        hsum = hsum + cv_mem->tau[j];
    }
    const double M0 = alt_sum(q - 1, m, 1);
    const double M1 = alt_sum(q - 1, m, 2);
    l[0] = 1.0;
    for (int i = 1; i <= q; i++) l[i] = m[i - 1] / (i * M0);
    const double xi = hsum / h;
    tq[2] = xi * M0 / M1;
    tq[5] = xi / l[q];
    // qwait = 1 means complete_step will bring it to 0 and the order will be reconsidered. The
    // order q+1 constant needs one more factor in m, which is added after the other uses of m.
    if (cv_mem->qwait == 1) {
        for (int i = q; i >= 1; i--) m[i] = m[i] + m[i - 1] / xi;
        tq[3] = cv_mem->L * M0 / alt_sum(q, m, 2);
    }
    tq[4] = cv_mem->nlscoef * tq[2];
}

void set_bdf(CVodeMem cv_mem) {
    double* l = cv_mem->l;
    double* tq = cv_mem->tq;
    const double* tau = cv_mem->tau;
    const int q = cv_mem->q;
    const double h = cv_mem->h;
    // l is built as a product of factors in the past step ratios. For q = 2 and equal steps alpha0
    // = -1.5 and xistar_inv = 0.5, so l = {1, 1.5, 0.5}; rl1 = 2/3 then gives gamma = 2h/3, the
    // familiar second-order BDF.
    l[0] = l[1] = 1.0;
    for (int i = 2; i <= q; i++) l[i] = 0.0;
    double xi_inv = 1.0;
    double xistar_inv = 1.0;
    double alpha0 = -1.0;
    double alpha0_hat = -1.0;
    double hsum = h;
    if (q > 1) {
        for (int j = 2; j <= q - 1; j++) {
            hsum = hsum + tau[j - 1];
            xi_inv = h / hsum;
            alpha0 = alpha0 - 1.0 / j;
            for (int i = j; i >= 1; i--) l[i] = l[i] + l[i - 1] * xi_inv;
        }
        alpha0 = alpha0 - 1.0 / q;
        xistar_inv = -l[1] - alpha0;
        // A zero ratio would make the test quantities infinite.
        if (xistar_inv == 0.0) xistar_inv = kZeroXistarInv;
        hsum = hsum + tau[q - 1];
        xi_inv = h / hsum;
        alpha0_hat = -l[1] - xi_inv;
        for (int i = q; i >= 1; i--) l[i] = l[i] + l[i - 1] * xistar_inv;
    }
    // Error constants from the leading coefficients, which account for unequal steps. In the
    // equal-step case with q = 2, A1 = 1 and A2 = 3, so tq[2] = 1.5*3 = 4.5.
    const double A1 = 1.0 - alpha0_hat + alpha0;
    const double A2 = 1.0 + q * A1;
    tq[2] = std::fabs(alpha0 * A2 / A1);
    tq[5] = std::fabs(A2 / (l[q] * xi_inv / xistar_inv));
    // The constants for orders q-1 and q+1 are computed only for the step after which the order
    // may change. The latter looks one step further back, through tau[q].
    if (cv_mem->qwait == 1) {
        tq[1] = std::fabs(((alpha0 + 1.0 / q) / (1.0 - (alpha0_hat + xi_inv) + alpha0 + 1.0 / q)) / (xistar_inv / l[q]));
        const double hsum2 = hsum + tau[q];
        const double xi2 = h / hsum2;
        const double A5 = alpha0 - 1.0 / (q + 1);
        tq[3] = std::fabs(A2 / (1.0 - (alpha0_hat - xi2) + A5) * xi2 * (q + 2) * A5);
    }
    tq[4] = cv_mem->nlscoef * tq[2];
}

int nls_functional(CVodeMem cv_mem) {
    // Fixed-point iteration for the correction acor, starting from zero at the predicted zn[0]. No
    // matrix is involved; it returns the same kinds of codes as nls_newton, so nls can use either.
    cv_mem->crate = 1.0;
    int retval = cv_mem->f(cv_mem->tn, cv_mem->zn[0], cv_mem->tempv, cv_mem->f_data);
    cv_mem->nfe++;
    if (retval < 0) return CV_RHSFUNC_FAIL;
    if (retval > 0) return RHSFUNC_RECVR;
    N_VConst(0.0, cv_mem->acor);
    double delp = 0.0;
    for (int m = 0;;) {
        cv_mem->nni++;
        // The new correction is rl1*(h*f - zn[1]), the whole distance from the prediction and not
        // an increment. acor therefore holds the difference from the old correction just long
        // enough to measure it, and is then overwritten.
        N_VLinearSum(cv_mem->h, cv_mem->tempv, -1.0, cv_mem->zn[1], cv_mem->tempv);
        N_VScale(cv_mem->rl1, cv_mem->tempv, cv_mem->tempv);
        N_VLinearSum(1.0, cv_mem->zn[0], 1.0, cv_mem->tempv, cv_mem->y);
        N_VLinearSum(1.0, cv_mem->tempv, -1.0, cv_mem->acor, cv_mem->acor);
        const double del = N_VWrmsNorm(cv_mem->acor, cv_mem->ewt);
        N_VScale(1.0, cv_mem->tempv, cv_mem->acor);
        if (m > 0) cv_mem->crate = std::max(kRateDecay * cv_mem->crate, del / delp);
        // The remaining error is estimated as the last change times the convergence rate. With del
        // = 0.2, crate = 0.5 and tq[4] = 0.15, dcon is 0.67 and the iteration ends.
        const double dcon = del * std::min(1.0, cv_mem->crate) / cv_mem->tq[4];
        if (dcon <= 1.0) {
            cv_mem->acnrm = (m == 0) ? del : N_VWrmsNorm(cv_mem->acor, cv_mem->ewt);
            return CV_SUCCESS;
        }
        m++;
        if (m == cv_mem->maxcor || (m >= 2 && del > kDivergence * delp)) return CONV_FAIL;
        delp = del;
        retval = cv_mem->f(cv_mem->tn, cv_mem->y, cv_mem->tempv, cv_mem->f_data);
        cv_mem->nfe++;
        if (retval < 0) return CV_RHSFUNC_FAIL;
        if (retval > 0) return RHSFUNC_RECVR;
    }
}

// b = gamma*ftemp - (rl1*zn[1] + acor), solved in place.
int newton_solve_correction(CVodeMem cv_mem) {
    // Builds the residual of the corrector equation in tempv, which lsolve overwrites with the
    // Newton correction. ftemp must hold f at the current y.
    N_VLinearSum(cv_mem->rl1, cv_mem->zn[1], 1.0, cv_mem->acor, cv_mem->tempv);
    N_VLinearSum(cv_mem->gamma, cv_mem->ftemp, -1.0, cv_mem->tempv, cv_mem->tempv);
    const int retval = cv_mem->lsolve(cv_mem, cv_mem->tempv, cv_mem->ewt, cv_mem->y, cv_mem->ftemp);
    cv_mem->nni++;
    return retval;
}

// A correction below roundoff on a component whose derivative and history are exactly zero stays zero.
void drop_tiny_corrections(CVodeMem cv_mem) {
    double* b = N_VGetArrayPointer(cv_mem->tempv);
    const double* fy = N_VGetArrayPointer(cv_mem->ftemp);
    const int n = NV_LENGTH_S(cv_mem->tempv);
    for (int i = 0; i < n; i++) {
        if (fy[i] != 0.0 || !(std::fabs(b[i]) < cv_mem->uround)) continue;
        bool history_zero = true;
        for (int j = 1; j <= cv_mem->q && history_zero; j++) history_zero = NV_Ith_S(cv_mem->zn[j], i) == 0.0;
        if (history_zero) b[i] = 0.0;
    }
}

int retry_or_fail(CVodeMem cv_mem, int failure) {
    // If the failed iteration used old Jacobian data (jcur is 0) and a set-up routine exists, it
    // is worth repeating with new data. Otherwise the failure goes to cvHandleNFlag, which
    // shortens the step.
    return (cv_mem->jcur == 0 && cv_mem->setupNonNull) ? TRY_AGAIN : failure;
}

int nls_newton(CVodeMem cv_mem, int nflag) {
    // convfail tells the linear solver why it is being set up. A failed error test does not cast
    // doubt on the Jacobian, so it counts as no failure.
    int convfail = (nflag == FIRST_CALL || nflag == PREV_ERR_FAIL) ? CV_NO_FAILURES : CV_FAIL_OTHER;
    bool call_setup = false;
    if (cv_mem->setupNonNull) {
        // The iteration matrix is refreshed after a failed attempt, on the first step, after 20
        // steps, or when gamma has moved by more than 30 percent: gamrat = 1.35 triggers it, 1.2
        // does not.
        call_setup = nflag == PREV_CONV_FAIL || nflag == PREV_ERR_FAIL || cv_mem->nst == 0 ||
                     cv_mem->nst >= cv_mem->nstlp + kStepsBetweenSetups ||
                     std::fabs(cv_mem->gamrat - 1.0) > kGamratChange;
    } else {
        cv_mem->crate = 1.0;
    }
    for (;;) {
        // Evaluated before the set-up because lsetup takes f at the prediction. It is repeated
        // after TRY_AGAIN, since the iteration has overwritten ftemp.
        const int retval = cv_mem->f(cv_mem->tn, cv_mem->zn[0], cv_mem->ftemp, cv_mem->f_data);
        cv_mem->nfe++;
        if (retval < 0) return CV_RHSFUNC_FAIL;
        if (retval > 0) return RHSFUNC_RECVR;
        if (call_setup) {
            const int ier = cv_mem->lsetup(cv_mem, convfail, cv_mem->zn[0], cv_mem->ftemp, &cv_mem->jcur, cv_mem->acor,
                                           cv_mem->y, cv_mem->tempv);
            cv_mem->nsetups++;
            call_setup = false;
            // The bookkeeping is updated before ier is examined, so a failed set-up counts too.
            // gammap must keep its old value until lsetup returns, as cvJacobianIsStale compares
            // gamma with it.
            cv_mem->gamrat = cv_mem->crate = 1.0;
            cv_mem->gammap = cv_mem->gamma;
            cv_mem->nstlp = cv_mem->nst;
            if (ier < 0) return CV_LSETUP_FAIL;
            if (ier > 0) return CONV_FAIL;
        }
        // lsetup had acor and y as work vectors, so both are put back to the starting state of the
        // iteration here.
        N_VConst(0.0, cv_mem->acor);
        N_VScale(1.0, cv_mem->zn[0], cv_mem->y);
        const int ier = cvNewtonIteration(cv_mem);
        if (ier != TRY_AGAIN) return ier;
        call_setup = true;
        convfail = CV_FAIL_BAD_J;
    }
}

int nls(CVodeMem cv_mem, int nflag) {
    return cv_mem->iter == CV_FUNCTIONAL ? nls_functional(cv_mem) : nls_newton(cv_mem, nflag);
}

void complete_step(CVodeMem cv_mem) {
    cv_mem->nst++;
    cv_mem->nscon++;
    cv_mem->hu = cv_mem->h;
    cv_mem->qu = cv_mem->q;
    // Shifts the step-size history from the oldest entry down, so that none is overwritten before
    // it is copied; tau[1] then takes the newest step.
    for (int i = cv_mem->q; i >= 2; i--) cv_mem->tau[i] = cv_mem->tau[i - 1];
    // At order 1 the loop above moves nothing, yet tau[2] is needed if the order rises to 2. On
    // the very first step there is no earlier size to keep.
    if (cv_mem->q == 1 && cv_mem->nst > 1) cv_mem->tau[2] = cv_mem->tau[1];
    cv_mem->tau[1] = cv_mem->h;
    // Spreads the accepted correction over the whole history. zn[0] becomes the solution, because
    // l[0] is 1.
    for (int j = 0; j <= cv_mem->q; j++) N_VLinearSum(cv_mem->l[j], cv_mem->acor, 1.0, cv_mem->zn[j], cv_mem->zn[j]);
    cv_mem->qwait--;
    // One step before an order change is considered, acor is stored in the unused last column.
    // eta_for_higher_order compares it with the next step's acor, and increase_bdf may build its
    // new column from it.
    if (cv_mem->qwait == 1 && cv_mem->q != cv_mem->qmax) {
        N_VScale(1.0, cv_mem->acor, cv_mem->zn[cv_mem->qmax]);
        cv_mem->saved_tq5 = cv_mem->tq[5];
        cv_mem->indx_acor = cv_mem->qmax;
    }
}

void limit_eta(CVodeMem cv_mem) {
    if (cv_mem->eta < kEtaThreshold) {
        cv_mem->eta = 1.0;
        cv_mem->hprime = cv_mem->h;
        return;
    }
    cv_mem->eta = std::min(cv_mem->eta, cv_mem->etamax);
    // Brings |h|*eta down to the maximum step. With h = 1, hmax_inv = 0.25 and eta = 5 the divisor
    // is 1.25, so eta becomes 4 and hprime is exactly 4.
    cv_mem->eta /= std::max(1.0, std::fabs(cv_mem->h) * cv_mem->hmax_inv * cv_mem->eta);
    cv_mem->hprime = cv_mem->h * cv_mem->eta;
    if (cv_mem->qprime < cv_mem->q) cv_mem->nscon = 0;
}

double eta_for_lower_order(CVodeMem cv_mem) {
    // A zero ratio can never win in choose_eta, so at order 1 the lower order is ruled out without
    // a special case there.
    if (cv_mem->q <= 1) return 0.0;
    const double ddn = N_VWrmsNorm(cv_mem->zn[cv_mem->q], cv_mem->ewt);
    return 1.0 / (RPowerR(kBiasQm1 * ddn / cv_mem->tq[1], 1.0 / cv_mem->q) + kEtaAddon);
}

double eta_for_higher_order(CVodeMem cv_mem) {
    if (cv_mem->q == cv_mem->qmax) return 0.0;
    // Rescales the acor saved one step earlier to the current step size, so that their difference
    // estimates the next higher derivative. The power L follows from how acor grows with h.
    const double cquot = (cv_mem->tq[5] / cv_mem->saved_tq5) * RPowerI(cv_mem->h / cv_mem->tau[2], cv_mem->L);
    N_VLinearSum(-cquot, cv_mem->zn[cv_mem->qmax], 1.0, cv_mem->acor, cv_mem->tempv);
    const double dup = N_VWrmsNorm(cv_mem->tempv, cv_mem->ewt);
    return 1.0 / (RPowerR(kBiasQp1 * dup / cv_mem->tq[3], 1.0 / (cv_mem->L + 1)) + kEtaAddon);
}

void choose_eta(CVodeMem cv_mem) {
    // On equal ratios the current order wins, then the lower one, so the order is not changed
    // without a gain.
    const double etam = std::max(cv_mem->etaqm1, std::max(cv_mem->etaq, cv_mem->etaqp1));
    if (etam < kEtaThreshold) {
        cv_mem->eta = 1.0;
        cv_mem->qprime = cv_mem->q;
        return;
    }
    if (etam == cv_mem->etaq) {
        cv_mem->eta = cv_mem->etaq;
        cv_mem->qprime = cv_mem->q;
    } else if (etam == cv_mem->etaqm1) {
        cv_mem->eta = cv_mem->etaqm1;
        cv_mem->qprime = cv_mem->q - 1;
    } else {
        cv_mem->eta = cv_mem->etaqp1;
        cv_mem->qprime = cv_mem->q + 1;
        // Puts the latest correction in the column that increase_bdf reads through indx_acor when
        // the next cvStep raises the order.
        if (cv_mem->lmm == CV_BDF) N_VScale(1.0, cv_mem->acor, cv_mem->zn[cv_mem->qmax]);
    }
}

void prepare_next_step(CVodeMem cv_mem, double dsm) {
    // etamax is 1 after a failure within this step. Size and order are then held, and qwait is
    // kept at 2 or more so that acor can be saved again before the order is next considered.
    if (cv_mem->etamax == 1.0) {
        cv_mem->qwait = std::max(cv_mem->qwait, 2);
        cv_mem->qprime = cv_mem->q;
        cv_mem->hprime = cv_mem->h;
        cv_mem->eta = 1.0;
        return;
    }
    // Example at order 1 (L = 2): dsm = 0.01 gives 1/sqrt(0.06), about 4.1, so the step grows; dsm
    // = 0.5 gives about 0.58, which limit_eta turns into no change.
    cv_mem->etaq = 1.0 / (RPowerR(kBiasQ * dsm, 1.0 / cv_mem->L) + kEtaAddon);
    if (cv_mem->qwait != 0) {
        cv_mem->eta = cv_mem->etaq;
        cv_mem->qprime = cv_mem->q;
        limit_eta(cv_mem);
        return;
    }
    // If the order stays, it is looked at again two steps later: one to save acor, one to compare.
    // When it changes, cvStep replaces this with the new L.
    cv_mem->qwait = 2;
    cv_mem->etaqm1 = eta_for_lower_order(cv_mem);
    cv_mem->etaqp1 = eta_for_higher_order(cv_mem);
    choose_eta(cv_mem);
    limit_eta(cv_mem);
}

// Stability data for the (optional) stability limit detection: rows move down, row 1 takes the newest values.
void collect_stability_data(CVodeMem cv_mem) {
    const int q = cv_mem->q;
    // Below order 3 no row is added and the older rows stay as they are. The three values are
    // squared norms of scaled derivatives of orders q-1, q and q+1, the last obtained from acnrm.
    if (q >= 3) {
        for (int k = 1; k <= 3; k++)
            for (int i = 5; i >= 2; i--) cv_mem->ssdat[i][k] = cv_mem->ssdat[i - 1][k];
        double factorial = 1.0;
        for (int i = 1; i <= q - 1; i++) factorial *= i;
        const double sq = factorial * q * (q + 1) * cv_mem->acnrm / cv_mem->tq[5];
        const double sqm1 = factorial * q * N_VWrmsNorm(cv_mem->zn[q], cv_mem->ewt);
        const double sqm2 = factorial * N_VWrmsNorm(cv_mem->zn[q - 1], cv_mem->ewt);
        cv_mem->ssdat[1][1] = sqm2 * sqm2;
        cv_mem->ssdat[1][2] = sqm1 * sqm1;
        cv_mem->ssdat[1][3] = sq * sq;
    }
    if (cv_mem->qprime < q) cv_mem->nscon = 0;
}

void adjust_adams(CVodeMem cv_mem, int deltaq) {
    const int q = cv_mem->q;
    double* l = cv_mem->l;
    // Raising the order adds an empty column, which the next correction fills. Lowering it must
    // first fold the effect of column q into columns 2 to q-1, for which l serves as work space.
    if (deltaq == 1) {
        N_VConst(0.0, cv_mem->zn[cv_mem->L]);
        return;
    }
    for (int i = 0; i <= cv_mem->qmax; i++) l[i] = 0.0;
    l[1] = 1.0;
    double hsum = 0.0;
    for (int j = 1; j <= q - 2; j++) {
        hsum += cv_mem->tau[j];
        const double xi = hsum / cv_mem->hscale;
        for (int i = j + 1; i >= 1; i--) l[i] = l[i] * xi + l[i - 1];
    }
    for (int j = 1; j <= q - 2; j++) l[j + 1] = q * l[j] / (j + 1);
    for (int j = 2; j < q; j++) N_VLinearSum(-l[j], cv_mem->zn[q], 1.0, cv_mem->zn[j], cv_mem->zn[j]);
}

void increase_bdf(CVodeMem cv_mem) {
    const int q = cv_mem->q;
    double* l = cv_mem->l;
    // l is only work space here; cvSetCoefficients refills it before the corrector uses it.
    for (int i = 0; i <= cv_mem->qmax; i++) l[i] = 0.0;
    l[2] = 1.0;
    double alpha0 = -1.0;
    double alpha1 = 1.0;
    double prod = 1.0;
    double xiold = 1.0;
    double hsum = cv_mem->hscale;
    for (int j = 1; j <= q - 1; j++) {
        hsum = hsum + cv_mem->tau[j + 1];
        const double xi = hsum / cv_mem->hscale;
        prod = prod * xi;
        alpha0 = alpha0 - 1.0 / (j + 1);
        alpha1 = alpha1 + 1.0 / xi;
        for (int i = j + 2; i >= 2; i--) l[i] = l[i] * xiold + l[i - 1];
        xiold = xi;
    }
    // For equal past steps alpha0 and alpha1 cancel and the new column is zero. With q = 2 and
    // tau[2] half of hscale, xi = 1.5, alpha0 = -1.5 and alpha1 = 1.667, so A1 is about -0.11.
    const double A1 = (-alpha0 - alpha1) / prod;
    N_VScale(A1, cv_mem->zn[cv_mem->indx_acor], cv_mem->zn[cv_mem->L]);
    for (int j = 2; j <= q; j++) N_VLinearSum(l[j], cv_mem->zn[cv_mem->L], 1.0, cv_mem->zn[j], cv_mem->zn[j]);
}

void decrease_bdf(CVodeMem cv_mem) {
    const int q = cv_mem->q;
    double* l = cv_mem->l;
    // Builds the polynomial that vanishes at the retained past points and subtracts its multiple
    // of zn[q] from columns 2 to q-1, so that dropping column q leaves the remaining history
    // consistent. zn[0] and zn[1] are not touched.
    for (int i = 0; i <= cv_mem->qmax; i++) l[i] = 0.0;
    l[2] = 1.0;
    double hsum = 0.0;
    for (int j = 1; j <= q - 2; j++) {
        hsum = hsum + cv_mem->tau[j];
        const double xi = hsum / cv_mem->hscale;
        for (int i = j + 2; i >= 2; i--) l[i] = l[i] * xi + l[i - 1];
    }
    for (int j = 2; j < q; j++) N_VLinearSum(-l[j], cv_mem->zn[q], 1.0, cv_mem->zn[j], cv_mem->zn[j]);
}

}  // namespace

// ---- step internals reachable by the other modules and the tests ----

bool cvJacobianIsStale(CVodeMem cv_mem, int convfail, int stepOfLastJacobian) {
    // Compares against the gamma of the last set-up, so it is meaningful only until nls_newton
    // overwrites gammap. A zero gammap counts as no change.
    const double gammaChange =
        cv_mem->gammap != 0.0 ? std::fabs(cv_mem->gamma / cv_mem->gammap - 1.0) : 0.0;
    // After a failure with old Jacobian data, a large change in gamma is explanation enough and
    // the Jacobian may be kept; otherwise it is suspected. The negated comparison also makes a NaN
    // count as stale.
    return cv_mem->nst == 0 || cv_mem->nst > static_cast<long long>(stepOfLastJacobian) + kStepsBetweenJacobians ||
           (convfail == CV_FAIL_BAD_J && !(gammaChange >= kGammaChangeForJacobian)) || convfail == CV_FAIL_OTHER;
}

void cvRescale(CVodeMem cv_mem) {
    // Column j carries a factor h^j, so it is multiplied by eta^j: for eta = 0.5, zn[1] is halved
    // and zn[2] quartered. The history must be unpredicted here, hence the restore before each
    // retry.
    double factor = cv_mem->eta;
    for (int j = 1; j <= cv_mem->q; j++) {
        N_VScale(factor, cv_mem->zn[j], cv_mem->zn[j]);
        factor *= cv_mem->eta;
    }
    cv_mem->h = cv_mem->hscale * cv_mem->eta;
    cv_mem->next_h = cv_mem->h;
    cv_mem->hscale = cv_mem->h;
    cv_mem->nscon = 0;
}

void cvAdjustOrder(CVodeMem cv_mem, int deltaq) {
    // Going from order 2 to 1 needs no correction, because zn[0] and zn[1] are valid for order 1
    // as they stand. q is still the old order here; the caller changes it afterwards.
    if (cv_mem->q == 2 && deltaq != 1) return;
    if (cv_mem->lmm == CV_ADAMS) {
        adjust_adams(cv_mem, deltaq);
    } else if (deltaq == 1) {
        increase_bdf(cv_mem);
    } else {
        decrease_bdf(cv_mem);
    }
}

void cvSetCoefficients(CVodeMem cv_mem) {
    if (cv_mem->lmm == CV_ADAMS) {
        set_adams(cv_mem);
    } else {
        set_bdf(cv_mem);
    }
    cv_mem->rl1 = 1.0 / cv_mem->l[1];
    // gamma multiplies the Jacobian in the iteration matrix. gamrat shows how far it has moved
    // since the last set-up and leads nls_newton to renew the matrix; before the first step there
    // is nothing to compare with.
    cv_mem->gamma = cv_mem->h * cv_mem->rl1;
    if (cv_mem->nst == 0) cv_mem->gammap = cv_mem->gamma;
    cv_mem->gamrat = (cv_mem->nst > 0) ? cv_mem->gamma / cv_mem->gammap : 1.0;
}

int cvNewtonIteration(CVodeMem cv_mem) {
    cv_mem->mnewt = 0;
    int m = 0;
    double delp = 0.0;
    // The first solve uses f at the prediction, left in ftemp by nls_newton, with acor zero. A
    // positive result is recoverable and may lead to a retry with a new Jacobian, a negative one
    // ends the step.
    int retval = newton_solve_correction(cv_mem);
    for (;;) {
        if (retval < 0) return CV_LSOLVE_FAIL;
        if (retval > 0) return retry_or_fail(cv_mem, CONV_FAIL);

        drop_tiny_corrections(cv_mem);
        if (cv_mem->dampedRetry == 1) N_VScale(kDampedFactor, cv_mem->tempv, cv_mem->tempv);

        const double del = N_VWrmsNorm(cv_mem->tempv, cv_mem->ewt);
        N_VLinearSum(1.0, cv_mem->acor, 1.0, cv_mem->tempv, cv_mem->acor);
        N_VLinearSum(1.0, cv_mem->zn[0], 1.0, cv_mem->acor, cv_mem->y);

        if (m > 0) cv_mem->crate = std::max(kRateDecay * cv_mem->crate, del / delp);
        // tq[4] is nlscoef times the error test constant, so the iteration is solved more tightly
        // than the error test needs for nlscoef below 1. crate carries over from earlier steps
        // until the next set-up, which lets a single iteration suffice.
        const double dcon = del * std::min(1.0, cv_mem->crate) / cv_mem->tq[4];

        if (dcon <= 1.0) {
            cv_mem->acnrm = (m == 0) ? del : N_VWrmsNorm(cv_mem->acor, cv_mem->ewt);
            const double ratio = cv_mem->acnrm / cv_mem->tq[2];
            // A result just outside the error test is solved once more from the prediction, with a fresh
            // Jacobian and halved corrections.
            if (ratio > kDampedWindowLow && ratio < kDampedWindowHigh && cv_mem->dampedRetry == 0) {
                cv_mem->dampedRetry = 1;
                return TRY_AGAIN;
            }
            cv_mem->dampedRetry = 0;
            // From now on the Jacobian data counts as old, so a convergence failure in a later
            // step is first answered by a new set-up.
            cv_mem->jcur = 0;
            return CV_SUCCESS;
        }

        m++;
        cv_mem->mnewt = m;
        // With maxcor = 3, a measure of 1.05 after the third iteration is allowed to continue,
        // while 1.2 ends the attempt.
        const bool stalled = m >= cv_mem->maxcor || (m >= 2 && del > kDivergence * delp);
        if (stalled && (dcon >= kNearConvergence || m >= kExtendedIterCap)) {
            cv_mem->dampedRetry = 0;
            return retry_or_fail(cv_mem, CONV_FAIL);
        }

        delp = del;
        const int fret = cv_mem->f(cv_mem->tn, cv_mem->y, cv_mem->ftemp, cv_mem->f_data);
        cv_mem->nfe++;
        if (fret < 0) return CV_RHSFUNC_FAIL;
        if (fret > 0) return retry_or_fail(cv_mem, RHSFUNC_RECVR);
        retval = newton_solve_correction(cv_mem);
    }
}

int cvHandleNFlag(CVodeMem cv_mem, int* nflagPtr, double saved_t, int* ncfPtr) {
    // Sorts the corrector's outcome: success goes on to the error test, unrecoverable failures are
    // returned as they are, and the rest retry with a shorter step until it can shrink no more.
    const int nflag = *nflagPtr;
    if (nflag == CV_SUCCESS) return DO_ERROR_TEST;
    cv_mem->ncfn++;
    // The history is put back before any return, so that even after a fatal error zn and tn
    // describe the last accepted step.
    restore_prediction(cv_mem, saved_t);
    if (nflag == CV_LSETUP_FAIL || nflag == CV_LSOLVE_FAIL || nflag == CV_RHSFUNC_FAIL) return nflag;

    (*ncfPtr)++;
    cv_mem->etamax = 1.0;
    const double habs = std::fabs(cv_mem->h);
    if (habs <= kHminFuzz * cv_mem->hmin || (*ncfPtr >= cv_mem->maxncf && habs < kGiveUpStep))
        return nflag == CONV_FAIL ? CV_CONV_FAILURE : CV_REPTD_RHSFUNC_ERR;

    // Quarters the step, but not below hmin: at |h| = 2*hmin the factor is 0.5.
    cv_mem->eta = std::max(kEtaMinConvFail, cv_mem->hmin / habs);
    // Gives up when the shortened step would no longer move the time away from the last returned
    // one, since f would then be evaluated at practically the same point again.
    if (nflag == RHSFUNC_RECVR && cv_mem->tretlast + cv_mem->eta * cv_mem->h == cv_mem->tretlast)
        return CV_REPTD_RHSFUNC_ERR;
    *nflagPtr = PREV_CONV_FAIL;
    cvRescale(cv_mem);
    return PREDICT_AGAIN;
}

int cvDoErrorTest(CVodeMem cv_mem, int* nflagPtr, double saved_t, int* nefPtr, double* dsmPtr) {
    // acnrm is the weighted norm of the whole correction, left by the corrector. Divided by tq[2]
    // it estimates the local error, with 1 as the limit.
    const double dsm = cv_mem->acnrm / cv_mem->tq[2];
    *dsmPtr = dsm;
    if (dsm <= 1.0) return CV_SUCCESS;

    (*nefPtr)++;
    cv_mem->netf++;
    *nflagPtr = PREV_ERR_FAIL;
    restore_prediction(cv_mem, saved_t);

    const double habs = std::fabs(cv_mem->h);
    if (habs <= kHminFuzz * cv_mem->hmin) return CV_ERR_FAILURE;
    if (*nefPtr >= cv_mem->maxnef && habs < kGiveUpStep) return CV_ERR_FAILURE;

    cv_mem->etamax = 1.0;
    // For the first three failures the error estimate sets the new step: dsm = 4 at order 1 gives
    // 1/sqrt(24), about 0.2. From the second failure on, the factor is at most 0.2 because the
    // estimate has proved unreliable, unless the last adjustment meets hmin first.
    if (*nefPtr <= kErrFailsBeforeOrderDrop) {
        cv_mem->eta = 1.0 / (RPowerR(kBiasQ * dsm, 1.0 / cv_mem->L) + kEtaAddon);
        cv_mem->eta = std::max(kEtaMinErrFail, std::max(cv_mem->eta, cv_mem->hmin / habs));
        if (*nefPtr >= kErrFailsBeforeEtaCap) cv_mem->eta = std::min(cv_mem->eta, kEtaMaxErrFail);
        cvRescale(cv_mem);
        return TRY_AGAIN;
    }
    // After more than three failures the higher columns are distrusted, so the order drops by one.
    // The history is adjusted before q changes, and L takes the old q so that L = q + 1 still
    // holds.
    if (cv_mem->q > 1) {
        cv_mem->eta = std::max(kEtaMinErrFail, cv_mem->hmin / habs);
        cvAdjustOrder(cv_mem, -1);
        cv_mem->L = cv_mem->q;
        cv_mem->q--;
        cv_mem->qwait = cv_mem->L;
        cvRescale(cv_mem);
        return TRY_AGAIN;
    }
    // At order 1 no column can be dropped, so zn[1] is rebuilt from a new evaluation at the
    // restored tn. The assignment at the end replaces cvRescale, which would only scale the
    // distrusted derivative.
    cv_mem->eta = std::max(kEtaMinErrFail, cv_mem->hmin / habs);
    cv_mem->h *= cv_mem->eta;
    cv_mem->next_h = cv_mem->hscale = cv_mem->h;
    cv_mem->qwait = kLongWait;
    cv_mem->nscon = 0;
    const int retval = cv_mem->f(cv_mem->tn, cv_mem->zn[0], cv_mem->tempv, cv_mem->f_data);
    cv_mem->nfe++;
    if (retval < 0) return CV_RHSFUNC_FAIL;
    // The step has already been reduced and the point cannot be changed, so even a recoverable
    // error is final here.
    if (retval > 0) return CV_UNREC_RHSFUNC_ERR;
    N_VScale(cv_mem->h, cv_mem->tempv, cv_mem->zn[1]);
    return TRY_AGAIN;
}

int cvStep(CVodeMem cv_mem) {
    const double saved_t = cv_mem->tn;
    int ncf = 0;
    int nef = 0;
    int nflag = FIRST_CALL;
    double dsm = 0.0;

    // Applies the size and order that the previous step chose. This is delayed until now so that
    // interpolation between calls still sees the history of the step just taken.
    if (cv_mem->nst > 0 && cv_mem->hprime != cv_mem->h) {
        if (cv_mem->qprime != cv_mem->q) {
            cvAdjustOrder(cv_mem, cv_mem->qprime - cv_mem->q);
            cv_mem->q = cv_mem->qprime;
            cv_mem->L = cv_mem->q + 1;
            cv_mem->qwait = cv_mem->L;
        }
        cvRescale(cv_mem);
    }

    for (int attempts = 0;; ++attempts) {
        // Each failed attempt shrinks the step until it succeeds or is given up; a step size that is not a
        // finite number (from a damaged restored state) never shrinks, so it and attempts without end fail.
        if (attempts >= kMaxAttemptsPerStep || !std::isfinite(cv_mem->h))
            return ncf > 0 ? CV_CONV_FAILURE : CV_ERR_FAILURE;
        // Coefficients depend on h, q and tau, all of which a retry may have changed, so
        // prediction and coefficients are redone on each attempt. nflag carries the reason for the
        // retry into nls.
        predict(cv_mem);
        cvSetCoefficients(cv_mem);
        nflag = nls(cv_mem, nflag);
        const int kflag = cvHandleNFlag(cv_mem, &nflag, saved_t, &ncf);
        if (kflag == PREDICT_AGAIN) continue;
        if (kflag != DO_ERROR_TEST) return kflag;
        const int eflag = cvDoErrorTest(cv_mem, &nflag, saved_t, &nef, &dsm);
        if (eflag == TRY_AGAIN) continue;
        if (eflag != CV_SUCCESS) return eflag;
        break;
    }

    // From here the step is accepted and can no longer be undone. The order and size selection
    // reads the updated history and acor, so it has to follow.
    complete_step(cv_mem);
    prepare_next_step(cv_mem, dsm);
    if (cv_mem->sldeton && cv_mem->lmm == CV_BDF) collect_stability_data(cv_mem);
    cv_mem->etamax = kEtaMaxAfterStep;
    // Turns the correction into the local error estimate. This comes last because
    // eta_for_higher_order and choose_eta need the unscaled acor.
    N_VScale(1.0 / cv_mem->tq[2], cv_mem->acor, cv_mem->acor);
    return CV_SUCCESS;
}

extern "C" {

int CVode(void* cvode_mem, double tout, N_Vector yout, double* tret, int itask) {
    if (cvode_mem == nullptr) {
        cvProcessError(nullptr, CV_MEM_NULL, CV_MODULE, kFn, MSG_NULL_MEM);
        return CV_MEM_NULL;
    }
    auto* cv_mem = static_cast<CVodeMem>(cvode_mem);
    if (!cv_mem->MallocDone) {
        cvProcessError(cv_mem, CV_NO_MALLOC, CV_MODULE, kFn, MSG_NO_MALLOC);
        return CV_NO_MALLOC;
    }
    // The corrector writes its iterates straight into the caller's vector, so yout must stay valid
    // during the call and holds intermediate values until a return path fills it.
    cv_mem->y = yout;
    if (yout == nullptr) {
        cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, kFn, "yout = NULL illegal.");
        return CV_ILL_INPUT;
    }
    if (tret == nullptr) {
        cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, kFn, "tret = NULL illegal.");
        return CV_ILL_INPUT;
    }
    if (itask == CV_NORMAL || itask == CV_ONE_STEP) {
        // A stop time set earlier is ignored unless the task asks for it; istop is what the
        // stepping code tests.
        cv_mem->istop = 0;
    } else if (itask == CV_NORMAL_TSTOP || itask == CV_ONE_STEP_TSTOP) {
        if (!cv_mem->tstopset) {
            cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, kFn,
                           "itask = CV_NORMAL_TSTOP or itask = CV_ONE_STEP_TSTOP but tstop was not set.");
            return CV_ILL_INPUT;
        }
        cv_mem->istop = 1;
    } else {
        cvProcessError(cv_mem, CV_ILL_INPUT, CV_MODULE, kFn, "Illegal value for itask.");
        return CV_ILL_INPUT;
    }
    const bool normal = (itask == CV_NORMAL || itask == CV_NORMAL_TSTOP);
    if (normal) cv_mem->toutc = tout;
    cv_mem->taskc = normal ? CV_NORMAL : CV_ONE_STEP;

    // nst rises only when a step is accepted, so a call made after a failed first step goes
    // through the full first-call set-up again.
    if (cv_mem->nst == 0) {
        if (int flag = first_call(cv_mem, tout); flag != CV_SUCCESS) return flag;
    } else {
        if (int flag = later_call(cv_mem, tout, yout, tret); flag != kContinueStepping) return flag;
    }
    return step_loop(cv_mem, tout, yout, tret);
}

int CVodeGetDky(void* cvode_mem, double t, int k, N_Vector dky) {
    constexpr const char* fname = "CVodeGetDky";
    if (cvode_mem == nullptr) {
        cvProcessError(nullptr, CV_MEM_NULL, CV_MODULE, fname, MSG_NULL_MEM);
        return CV_MEM_NULL;
    }
    auto* cv_mem = static_cast<CVodeMem>(cvode_mem);
    if (dky == nullptr) {
        cvProcessError(cv_mem, CV_BAD_DKY, CV_MODULE, fname, "dky = NULL illegal.");
        return CV_BAD_DKY;
    }
    if (k < 0 || k > cv_mem->q) {
        cvProcessError(cv_mem, CV_BAD_K, CV_MODULE, fname, "Illegal value for k.");
        return CV_BAD_K;
    }
    // Widens the last step's interval by a rounding allowance at both ends. Giving it the sign of
    // hu lets the same formulas serve backward integration.
    double tfuzz = kRoundoffFactor * cv_mem->uround * (std::fabs(cv_mem->tn) + std::fabs(cv_mem->hu));
    if (cv_mem->hu < 0.0) tfuzz = -tfuzz;
    const double tp = cv_mem->tn - cv_mem->hu - tfuzz;
    const double tn1 = cv_mem->tn + tfuzz;
    // The product is positive exactly when t lies outside both ends on the same side, whichever
    // end is the larger.
    if ((t - tp) * (t - tn1) > 0.0) {
        cvProcessError(cv_mem, CV_BAD_T, CV_MODULE, fname,
                       "Illegal value for t.t = %lg is not between tcur - hu = %lg and tcur = %lg.", t,
                       cv_mem->tn - cv_mem->hu, cv_mem->tn);
        return CV_BAD_T;
    }
    // A zero step (before the first step) interpolates nothing: the history's leading term is the value.
    const double s = (cv_mem->h == 0.0) ? 1.0 : (t - cv_mem->tn) / cv_mem->h;
    // Evaluates the k-th derivative of the history polynomial by Horner's rule in s. For q = 2, k
    // = 1 it forms 2*zn[2], then zn[1] + s*2*zn[2].
    for (int j = cv_mem->q; j >= k; j--) {
        double c = 1.0;
        // c is j*(j-1)*...*(j-k+1), the factor from differentiating s^j k times; it stays 1 for k
        // = 0.
        for (int i = j; i >= j - k + 1; i--) c *= i;
        if (j == cv_mem->q) {
            N_VScale(c, cv_mem->zn[cv_mem->q], dky);
        } else {
            N_VLinearSum(c, cv_mem->zn[j], s, dky, dky);
        }
    }
    // The derivative so far is with respect to s = (t - tn)/h, so it is divided by h once for each
    // order.
    if (k > 0) N_VScale(RPowerI(cv_mem->h, -k), dky, dky);
    return CV_SUCCESS;
}

}  // extern "C"
