#!/usr/bin/env bash
# Fails when model, test or benchmark code reaches a position by a bare number instead of a name from the
# model's variable table. The C and C++ sources of the given folders and files (except the allowed ones: the
# variable tables and generated files, which define the positions) are read as tokens, and these forms are
# flagged for any indexed value, not only for the listed vectors:
#   subscript by a number       a[564]  v[12u]  v[0x0c]  p.der()[38]  m[i][4]  obj.v[6]  v[ 12 + i ]  v[3 * k]
#   at() by a number            v.at(12)  p->at(12, k)  s.subspan(40)
#   pointer plus a number       *(a + 40)  *(40 + a) for any a; and x + 40, 40 + x, p += 40, v.end() - 2 where the
#                               pointer is a listed vector (x, x() or p.x()), a pointer declared in the file, an
#                               address (&v[k] + 2) or a call of data(), begin() or end() (v.data() + 40)
#   accessor by a number        A(12)  A(12u)  A(12 + i)   or, for A@2,  A(c, 12)
#   position argument by a number     meshAt(p, 200, 201) where meshAt's parameter is used as a position in its
#                               body (a helper of a source file is known in that file, one of a header in all)
#   value reference by a number fmi2ValueReference vr = 40;  const fmi2ValueReference vrs[] = {40, 42};
#                               fmi2ValueReference(40)  static_cast<fmi2ValueReference>(40)
#                               for (fmi2ValueReference r : {6u, 7u});  a struct member of that type set by a number
#   positions in a list of numbers    const int shafts[] = {40, 42};  ...  v[shafts[k]]
#                               for (int k : {40, 42}) v[k]    for (const auto& [r, value] : pairs) A(r)
#                               const Case cases[] = {{564, 1.0}};  ...  v[c.index]    f({"drag", 963})
#   loop over positions by numbers    for (int k = 3; k <= 11; ++k) v[k]    for (int k = 0; k < 843; ++k) A(k)
# The last two are flagged where the list's element (or the member or pair place that holds the number), the
# loop variable or the counter (one that starts at a number other than 0, or is bounded by a number) is used
# as a position: it leads a subscript, is an accessor's, a helper's or at()'s position argument, or is added to
# a pointer as above; the finding is on the lines with the numbers. Every file is read twice: the first round
# learns which helpers' parameters and which struct members are positions.
#
# Not flagged (the exemptions):
#   - a name leading the index: v[k + 1], v[kFirst + 2 * i] (an offset within a named family), v[kShaft] even
#     when kShaft is a constant of the file (a name says what the position is), and v[-1];
#   - declarations and sizes: double v[3];  double m[4][5];  int (&a)[4];  std::array<double, 3> v;
#     new double[3];  sizeof a[0];
#   - subscripts and at() of an array with positions of its own: one declared in the same file with a number for
#     its size (double f[6];  std::array<double, 6> f;  std::vector<double> f(6);  const double f[] = {...};
#     a parameter const double f[6]), while it is in scope (its function, block or loop; at file scope the rest
#     of the file), and a member declared so in a struct or class of the file, reached through . or ->. A
#     listed vector never has this exemption: its positions are the model's;
#   - a member listed with --records (d.dims[0], block->residual[1]): an array of a runtime record whose
#     positions the record defines, not the model;
#   - a character of a text: s[0] == '\0', s[0] != '#', s[0] = '\0' (compared with or set to a character);
#   - argv[1] and the like (a program's own arguments);
#   - comments, string and character literals, and preprocessor lines other than #define.
# Not seen: a position computed into a variable from numbers (const int r = 45 + k; v[r]), a struct whose
# definition lies outside the checked files, numbers reaching a position through a member function.
#
#   check-model-indices.sh [--vectors NAME,...] [--accessors NAME[@N],...] [--records NAME,...]
#                          [--allow FILE...] -- PATH...
#
# --vectors lists the model's vectors, --accessors the functions or macros whose argument N (1 unless given as
# A@N) is a position, --records the record members whose positions are the record's own. Exit 0 when nothing
# is found, 1 listing every offending line once, in file and line order, as file:line: form[; form]: text,
# 2 on a usage error.
set -euo pipefail

usage() {
    echo "usage: $0 [--vectors NAME[,...]] [--accessors NAME[@N][,...]] [--records NAME[,...]] [--allow FILE...]" \
        "-- PATH..." >&2
    exit 2
}

vectors=""
accessors=""
records=""
allowed=()
paths=()
while [ $# -gt 0 ]; do
    case "$1" in
    --vectors | --accessors | --records)
        [ $# -ge 2 ] || usage
        case "$1" in
        --vectors) vectors="$2" ;;
        --accessors) accessors="$2" ;;
        *) records="$2" ;;
        esac
        shift 2
        ;;
    --allow)
        shift
        while [ $# -gt 0 ] && [[ "$1" != --* ]]; do
            allowed+=("$(realpath -m -- "$1")")
            shift
        done
        ;;
    --)
        shift
        paths=("$@")
        break
        ;;
    *) usage ;;
    esac
done
[ ${#paths[@]} -gt 0 ] || usage

identifier='^[A-Za-z_][A-Za-z0-9_]*$'
# names_of <comma-separated list> <what a name is, for the error>: the names, separated by spaces.
names_of() {
    local list="$1" what="$2" names="" name
    [ -n "$list" ] || return 0
    IFS=',' read -r -a name_list <<<"$list"
    for name in "${name_list[@]}"; do
        [[ "$name" =~ $identifier ]] || { echo "$0: not $what: '$name'" >&2; exit 2; }
        names="$names $name"
    done
    echo "$names"
}
vector_names="$(names_of "$vectors" "a vector name")" || exit 2
record_names="$(names_of "$records" "a record member")" || exit 2
# Accessors go to awk as "name argument name argument ...".
accessor_specs=""
if [ -n "$accessors" ]; then
    IFS=',' read -r -a accessor_list <<<"$accessors"
    for spec in "${accessor_list[@]}"; do
        name="${spec%@*}"
        argument=1
        [ "$name" = "$spec" ] || argument="${spec##*@}"
        [[ "$name" =~ $identifier ]] && [[ "$argument" =~ ^[1-9][0-9]*$ ]] ||
            { echo "$0: not an accessor: '$spec'" >&2; exit 2; }
        accessor_specs="$accessor_specs $name $argument"
    done
fi

candidates=()
for path in "${paths[@]}"; do
    if [ -f "$path" ]; then
        candidates+=("$path")
        continue
    fi
    [ -d "$path" ] || { echo "$0: no such folder or file: $path" >&2; exit 2; }
    while IFS= read -r -d '' file; do
        candidates+=("$file")
    done < <(find "$path" -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) \
        -print0 | sort -z)
done
files=()
if [ ${#candidates[@]} -gt 0 ]; then
    declare -A skip=()
    for a in "${allowed[@]+"${allowed[@]}"}"; do skip["$a"]=1; done
    i=0
    while IFS= read -r -d '' full; do
        [ -n "${skip["$full"]+set}" ] || files+=("${candidates[$i]}")
        i=$((i + 1))
    done < <(realpath -m -z -- "${candidates[@]}")
fi

[ ${#files[@]} -gt 0 ] || exit 0

# Each file is read into tokens (comments, literals and preprocessor lines left out), then walked once with the
# brace depth, the arrays, pointers and lists of numbers in scope, and the findings kept per line.
program="$(cat <<'AWK'
BEGIN {
    nr = split(records, words, " ")
    for (k = 1; k <= nr; ++k) recordMember[words[k]] = 1
    nv = split(vectors, words, " ")
    for (k = 1; k <= nv; ++k) listed[words[k]] = 1
    na = split(accessors, words, " ")
    for (k = 1; k + 1 <= na; k += 2) accessor[words[k]] = words[k + 1]
    split("return case else throw sizeof delete new do goto co_return co_yield co_await and or not if while " \
          "for switch typeid alignof decltype noexcept static_assert operator using namespace public private " \
          "protected template typedef", words, " ")
    for (k in words) statement[words[k]] = 1
    split("void bool char short int long float double signed unsigned auto wchar_t char8_t char16_t char32_t " \
          "size_t", words, " ")
    for (k in words) builtinType[words[k]] = 1
    split("const constexpr static inline volatile extern thread_local mutable typename consteval constinit " \
          "register struct class union enum friend virtual explicit", words, " ")
    for (k in words) specifier[words[k]] = 1
    split("data begin cbegin end cend", words, " ")
    for (k in words) pointerCall[words[k]] = 1
    split("* / % . -> ::", words, " ")
    for (k in words) binding[words[k]] = 1
}
# Every file is read twice: the first round only learns which parameters of the files' functions are used as
# positions, the second flags (so that a call of a helper with a number for such a parameter is found).
FNR == 1 {
    if (NR > 1) analyse(current)
    collecting = ++opened <= nfiles
    current = FILENAME
    n = 0; comment = 0; raw = ""; directive = 0
    delete T; delete L; delete text
}
{
    text[FNR] = $0
    lines = FNR
    tokenize(strip($0), FNR)
}
END { if (NR > 0) analyse(current) }

# The line without comments (a block comment or raw string may span lines), strings as "" and characters as ''.
function strip(line,    out, p, token, delimiter) {
    out = ""
    while (line != "") {
        if (comment || raw != "") {
            p = index(line, comment ? "*/" : raw)
            if (p == 0) return out
            line = substr(line, p + (comment ? 2 : length(raw)))
            if (raw != "") out = out "\"\""
            comment = 0; raw = ""
            out = out " "
            continue
        }
        if (match(line, /\/\*|\/\/|"|'/) == 0) return out line
        out = out substr(line, 1, RSTART - 1)
        token = substr(line, RSTART, RLENGTH)
        line = substr(line, RSTART)
        if (token == "//") return out
        if (token == "/*") { comment = 1; line = substr(line, 3); continue }
        if (token == "\"" && out ~ /(^|[^A-Za-z0-9_])(u8|[uUL])?R$/ && match(line, /^"[^ ()\\]*\(/)) {
            delimiter = substr(line, 2, RLENGTH - 2)
            sub(/R$/, "", out)
            raw = ")" delimiter "\""
            line = substr(line, RLENGTH + 1)
            continue
        }
        if (token == "\"" && match(line, /^"([^"\\]|\\.)*"/)) {
            out = out "\"\""
            line = substr(line, RLENGTH + 1)
            continue
        }
        if (token == "'" && match(out, /[A-Za-z0-9_.]+$/) && substr(out, RSTART, 1) ~ /[0-9.]/) {
            out = out token; line = substr(line, 2); continue   # a digit separator: 1'000
        }
        if (token == "'" && match(line, /^'([^'\\]|\\.)+'/)) {
            out = out "''"
            line = substr(line, RLENGTH + 1)
            continue
        }
        out = out token
        line = substr(line, 2)
    }
    return out
}

# Appends the line's tokens; preprocessor lines are left out except the body of a #define, which ends as a
# statement of its own.
function tokenize(code, line,    continued) {
    continued = code ~ /\\[ \t]*$/
    if (directive) {
        directive = continued
        return
    }
    if (code ~ /^[ \t]*#/) {
        if (!match(code, /^[ \t]*#[ \t]*define[ \t]+[A-Za-z_][A-Za-z0-9_]*(\([^)]*\))?/)) {
            directive = continued
            return
        }
        code = substr(code, RLENGTH + 1)
        defining = 1
    }
    if (defining) sub(/\\[ \t]*$/, "", code)
    while (code != "") {
        if (match(code, /^[ \t\r\f\v]+/)) { code = substr(code, RLENGTH + 1); continue }
        if (!match(code, /^[A-Za-z_][A-Za-z0-9_]*/) && !match(code, /^\.?[0-9]([eEpP][-+]|[0-9A-Za-z_.'])*/) &&
            !match(code, /^(->|::|\+\+|--|\+=|-=|\*=|\/=|%=|&=|\|=|\^=|==|!=|<=|&&|\|\||<<|""|'')/))
            match(code, /^./)
        T[++n] = substr(code, 1, RLENGTH)
        L[n] = line
        code = substr(code, RLENGTH + 1)
    }
    if (defining && !continued) { T[++n] = ";"; L[n] = line; defining = 0 }
}

function isName(t) { return t ~ /^[A-Za-z_]/ && !(t in statement) }
function isNumber(t) { return t ~ /^(0[xX][0-9A-Fa-f']+|0[bB][01']+|[0-9][0-9']*)[uUlLzZ]*$/ }
function isOperand(t) { return isName(t) || t ~ /^\.?[0-9]/ || t == ")" || t == "]" || t == "\"\"" || t == "''" }

# Pairs the brackets: partner[i] is the index of the bracket that opens or closes the one at i (0: none).
function pairUp(    i, t, top, stack, o) {
    top = 0
    for (i = 1; i <= n; ++i) {
        partner[i] = 0
        t = T[i]
        if (t == "(" || t == "[" || t == "{") stack[++top] = i
        else if (t == ")" || t == "]" || t == "}") {
            while (top > 0) {
                o = stack[top--]
                if ((T[o] == "(" && t == ")") || (T[o] == "[" && t == "]") || (T[o] == "{" && t == "}")) {
                    partner[o] = i; partner[i] = o
                    break
                }
            }
        }
    }
}

function found(i, form,    line) {
    if (collecting) return
    line = L[i]
    if ((line, form) in seen) return
    seen[line, form] = 1
    if (line in finding) form = finding[line] "; " form
    finding[line] = form
}

function analyse(file,    i, t, line) {
    pairUp()
    delete finding; delete seen; delete array; delete pointer; delete scalar; delete member; delete numbers
    delete numberLines; delete numberForm; delete column; delete anonymousStruct; delete counterStart
    delete classBody; delete parenAt; delete opener; delete openParens
    delete param; delete paramFunction; delete paramIndex; delete varType
    depth = 0; parens = 0; openParens[0] = 0; opener[0] = 0; skipTo = 0
    for (i = 1; i <= n; ++i) {
        t = T[i]
        if (t == "{") {
            openParens[++depth] = parens
            opener[depth] = i
            classBody[depth] = opens(i)
            if (classBody[depth]) readMembers(i)
        } else if (t == "}") {
            parens = openParens[depth]
            if (depth > 0) --depth
            leaveScope(partner[i])
        } else if (t == "(") parenAt[++parens] = i
        else if (t == ")") --parens
        if (i <= skipTo) continue
        if (t == "[") subscript(i)
        else if (t == "(" && T[i - 1] == "*" && !isOperand(T[i - 2])) dereference(i)
        else if (t == "+" || t == "-" || t == "+=" || t == "-=") offset(i)
        else if (t == "for" && T[i + 1] == "(") loop(i)
        else if (isName(t)) name(i)
    }
    if (collecting) return
    for (line = 1; line <= lines; ++line)
        if (line in finding) printf "%s:%d: %s: %s\n", file, line, finding[line], text[line]
}

# The brace at i opens a struct, class or union body (its members stay known for the whole file).
function opens(i,    k) {
    for (k = i - 1; k > 0 && T[k] != ";" && T[k] != "{" && T[k] != "}" && T[k] != ")"; --k)
        if (T[k] == "struct" || T[k] == "class" || T[k] == "union") return 1
    return 0
}

# The members of the struct or class whose body opens at o, in declaration order: memberAt[struct, place] and,
# for one of type fmi2ValueReference, valueReferenceMember[struct, name]. Static members, nested types and
# methods take no place; an unnamed struct (const struct {...} cases[]) is known by its braces.
function readMembers(o,    k, key, place, start, end, skip, method, level) {
    for (k = o - 1; k > 0 && T[k] !~ /^(struct|class|union)$/; --k) ;
    if (k == 0) return
    if (isName(T[k + 1])) key = current ~ /\.(c|cc|cpp)$/ ? current SUBSEP T[k + 1] : T[k + 1]
    else anonymousStruct[o] = key = current SUBSEP "{" o
    structs[key] = 1
    place = 0
    for (start = o + 1; start < partner[o]; start = end + 1) {
        method = 0; skip = 0; level = 0
        for (end = start; end < partner[o] && !(T[end] == ";" && level == 0); ++end) {
            if (T[end] == "<") ++level
            else if (T[end] == ">" && level > 0) --level
            else if (T[end] == ":" && T[end - 1] ~ /^(public|private|protected)$/) start = end + 1
            else if (T[end] ~ /^(static|using|typedef|friend|enum|template|struct|class|union)$/) skip = 1
            else if (T[end] == "(" && partner[end]) {
                if (!statementHas(start, end, "=")) method = 1
                end = partner[end]
            } else if ((T[end] == "[" || T[end] == "{") && partner[end]) {
                end = partner[end]
                if (T[partner[end]] == "{" && (method || skip) && T[end + 1] != ";") break   # a body
            }
        }
        if (!skip && !method) place = memberNames(key, start, end, place)
    }
    return
}

# Takes the names that one member declaration (tokens start to end) declares as the next places of struct key.
function memberNames(key, start, end, place,    k, level) {
    level = 0
    for (k = start; k < end; ++k) {
        if (T[k] == "<") ++level
        else if (T[k] == ">" && level > 0) --level
        else if ((T[k] == "(" || T[k] == "[" || T[k] == "{") && partner[k]) k = partner[k]
        else if (T[k] == "=") {   # a default: up to the next declarator
            while (k < end && T[k + 1] != ",") {
                ++k
                if ((T[k] == "(" || T[k] == "[" || T[k] == "{") && partner[k]) k = partner[k]
            }
        } else if (level == 0 && isName(T[k]) && T[k + 1] ~ /^(,|;|=|\{|\[|:)$/) {
            memberAt[key, ++place] = T[k]
            if (statementHas(start, k, "fmi2ValueReference")) valueReferenceMember[key, T[k]] = 1
        }
    }
    return place
}

function statementHas(a, b, what,    k) {
    for (k = a; k < b; ++k) if (T[k] == what) return 1
    return 0
}

# The struct a type name stands for here (one of this source file, or of a header), or "".
function structOf(t) {
    if ((current, t) in structs) return current SUBSEP t
    if (t in structs) return t
    return ""
}

# The struct of a declaration whose type ends at j: S, const S&, S*, std::vector<S>, std::array<S, N>.
function declaredStruct(j,    k) {
    if (T[j] == "&" || T[j] == "*" || T[j] == "&&") --j
    if (T[j] == "}") return (partner[j] in anonymousStruct) ? anonymousStruct[partner[j]] : ""
    if (T[j] == ">" && closesTemplate(j)) {
        for (k = j; k > 0 && T[k] != "<"; --k) ;
        if (templateName != "vector" && templateName != "array") return ""
        return structOf(T[k + 1] == "const" ? T[k + 2] : T[k + 1])
    }
    return structOf(T[j])
}

# The brace at o initialises struct s (or, with `many`, an array of them): its numbers in members that
# hold positions are findings.
function structList(s, o, many,    k, place, member) {
    if (!partner[o]) return
    place = 0
    for (k = o + 1; k < partner[o]; ++k) {
        ++place
        if (many) { if (T[k] == "{") structList(s, k, 0) }
        else if (isNumber(T[k]) && (T[k + 1] == "," || T[k + 1] == "}")) {
            member = memberAt[s, place]
            if ((s, member) in valueReferenceMember) found(k, "value reference by a number")
            else if ((s, member) in positionMember || (current, member) in positionMemberAnywhere)
                found(k, "positions in a list of numbers")
        }
        while (k < partner[o] && T[k] != ",") {
            if ((T[k] == "(" || T[k] == "[" || T[k] == "{") && partner[k]) k = partner[k]
            ++k
        }
    }
}

# A scope is named by the token of the brace that opens it (0: the file); names declared in it end with it.
function leaveScope(scope,    k) {
    if (!scope) return
    for (k in array) if (array[k] == scope) delete array[k]
    for (k in pointer) if (pointer[k] == scope) delete pointer[k]
    for (k in scalar) if (scalar[k] == scope) delete scalar[k]
    for (k in numbers) if (numbers[k] == scope) { delete numbers[k]; delete numberLines[k] }
    for (k in param) if (param[k] == scope) delete param[k]
}

# The scope of a name declared at token i: a parameter or loop variable belongs to the body that follows its
# parentheses (-1 for the parameter of a prototype), any other name to the enclosing braces.
function scopeOf(i,    o, c, k) {
    if (parens <= openParens[depth]) return opener[depth]
    o = parenAt[parens]; c = partner[o]
    if (!c) return opener[depth]
    if (T[o - 1] == "for" || T[o - 1] == "if" || T[o - 1] == "while" || T[o - 1] == "switch")
        return T[c + 1] == "{" ? c + 1 : opener[depth]
    for (k = c + 1; k <= n && k < c + 16; ++k) {
        if (T[k] == "{") return k
        if (T[k] == ";") return -1
        if (T[k] == "=" || T[k] == "}" || T[k] == "(" || T[k] == ")") return opener[depth]
    }
    return opener[depth]
}

function declare(table, nameAt,    scope) {
    if (classBody[depth] && parens == openParens[depth]) {
        if (table == "array") member[T[nameAt]] = 1
        return
    }
    scope = scopeOf(nameAt)
    if (scope < 0) return
    if (table == "array") array[T[nameAt]] = scope
    else if (table == "pointer") pointer[T[nameAt]] = scope
    else scalar[T[nameAt]] = scope
}

# The token at j closes a template argument list (std::vector<double>), not a comparison.
function closesTemplate(j,    k, level) {
    level = 0
    for (k = j; k > 0 && k > j - 60; --k) {
        if (T[k] == ">") ++level
        else if (T[k] == "<") { if (--level == 0) { templateName = T[k - 1]; return isName(T[k - 1]) } }
        else if (T[k] ~ /^(;|\{|\}|\)|&&|\|\||==|!=|\?|=|<<)$/) return 0
    }
    return 0
}

# The token at j ends the type of a declaration whose name follows it.
function endsType(j,    k) {
    if (T[j] == "*" || T[j] == "&" || T[j] == "&&") {
        k = j - 1
        if (T[k] in builtinType || T[k] == "const" || (T[k] == ">" && closesTemplate(k))) return 1
        if (!isName(T[k])) return 0
        while (T[k - 1] == "::" && isName(T[k - 2])) k -= 2
        return k == 1 || T[k - 1] ~ /^(;|\{|\})$/ || T[k - 1] in specifier
    }
    if (T[j] == ">") return closesTemplate(j)
    if (T[j] == "}") return partner[j] in anonymousStruct
    return T[j] in builtinType || (isName(T[j]) && !(T[j] in specifier && T[j] != "const")) || T[j] == "const"
}

# The tokens from the start of the declaration ending at j name the type fmi2ValueReference / are const.
function typeHas(j, what,    k) {
    for (k = j; k > 0 && T[k] !~ /^(;|\{|\}|\(|,)$/; --k) if (T[k] == what) return 1
    return 0
}

# The lines of the integer literals that are elements of the brace list from a to b (not arguments of a call
# or a constructor inside it), or "".
function listedNumbers(a, b,    k, top, kind, place, lines) {
    top = 0; lines = ""
    for (k = a; k <= b; ++k) {
        if (T[k] == "{") {
            kind[++top] = k == a || T[k - 1] == "{" || T[k - 1] == "," || T[k - 1] == "="
            place[top] = 1
        }
        else if (T[k] == "(" || T[k] == "[") { kind[++top] = 0; place[top] = 1 }
        else if (T[k] == "}" || T[k] == ")" || T[k] == "]") --top
        else if (T[k] == ",") ++place[top]
        else if (kind[top] && isNumber(T[k]) && (T[k - 1] == "{" || T[k - 1] == ",") &&
                 (T[k + 1] == "," || T[k + 1] == "}")) {
            lines = lines " " k
            column[k] = place[top]   # its place in the innermost list: the member of a pair or struct
        }
    }
    return lines
}

# The numbers of a list that stand at one place of their innermost list.
function atPlace(list, place,    at, count, m, out) {
    count = split(list, at, " ")
    out = ""
    for (m = 1; m <= count; ++m) if (column[at[m]] == place) out = out " " at[m]
    return out
}

function rememberNumbers(nameToken, where, scope) {
    if (scope < 0) return
    numbers[T[nameToken]] = scope
    numberLines[T[nameToken]] = where
}

# A declaration's initializer: lists of numbers and const numbers become names to watch, value references by
# numbers are findings. At i the declared name; k the token after it (and after its array sizes).
function initializer(i, k,    list, at, m, count, s) {
    s = declaredStruct(i - 1)
    if (s != "" && T[k] == "=" && T[k + 1] == "{") structList(s, k + 1, T[i + 1] == "[" || T[i - 1] == ">")
    else if (s != "" && T[k] == "{") structList(s, k, T[i + 1] == "[" || T[i - 1] == ">")
    if (T[k] == "=" && T[k + 1] == "{") list = listedNumbers(k + 1, partner[k + 1])
    else if (T[k] == "{") list = listedNumbers(k, partner[k])
    else if (T[k] == "=" && isNumber(T[k + 1]) && (T[k + 2] == ";" || T[k + 2] == ",")) {
        if (typeHas(i - 1, "fmi2ValueReference") && !((k + 1) in counterStart))
            found(k + 1, "value reference by a number")
        return
    } else return
    if (list == "") return
    if (typeHas(i - 1, "fmi2ValueReference")) {
        count = split(list, at, " ")
        for (m = 1; m <= count; ++m) found(at[m], "value reference by a number")
    } else rememberNumbers(i, list, scopeOf(i))
}

# A name that leads an index: a number (flagged here) or a name from a list of numbers (flagged at the list).
function position(k, form,    count, at, m, f, list) {
    while (T[k] == "(" || T[k] == "&") ++k
    if (collecting && isName(T[k]) && (T[k] in param) && T[k + 1] != "(" && !(T[k + 1] in binding) &&
        !(T[k - 1] in binding)) {
        f = helperKey(paramFunction[T[k]])
        if (index(positionArguments[f] " ", " " paramIndex[T[k]] " ") == 0)
            positionArguments[f] = positionArguments[f] " " paramIndex[T[k]]
    }
    if (collecting && isName(T[k]) && (T[k + 1] == "." || T[k + 1] == "->") && isName(T[k + 2]) &&
        T[k + 3] !~ /^(\(|\.|->|\[)$/) {
        if (T[k] in varType) positionMember[varType[T[k]], T[k + 2]] = 1
        else positionMemberAnywhere[current, T[k + 2]] = 1
    }
    if (isNumber(T[k])) {
        found(k, form)
        return
    }
    if (watched(k)) {
        list = numberLines[T[k]]
        if (T[k + 1] == "[" && isNumber(T[k + 2]) && T[k + 3] == "]") list = atPlace(list, T[k + 2] + 1)
        else if (T[k + 1] == "." && T[k + 2] == "first") list = atPlace(list, 1)
        else if (T[k + 1] == "." && T[k + 2] == "second") list = atPlace(list, 2)
        count = split(list, at, " ")
        for (m = 1; m <= count; ++m)
            found(at[m], numberForm[at[m]] != "" ? numberForm[at[m]] : "positions in a list of numbers")
    }
}

# The token at k is a name that holds numbers to watch (not a call or a member of it).
function watched(k) {
    if (T[k + 1] == "." && (T[k + 2] == "first" || T[k + 2] == "second"))
        return (T[k] in numbers) && !(T[k - 1] in binding)
    return isName(T[k]) && (T[k] in numbers) && T[k + 1] !~ /^(\(|\.|->|::)$/ && T[k - 1] !~ /^(\.|->|::)$/
}

# The name an index applies to at the bracket or dot at i, with `via` set when it is reached by . or ->;
# "" when it is the result of a call or an expression.
function indexed(i,    j) {
    j = i - 1
    while (T[j] == "]" && partner[j]) j = partner[j] - 1
    baseAt = j
    if (!isName(T[j]) && T[j] != "this") return ""
    via = T[j - 1] == "." || T[j - 1] == "->"
    return T[j]
}

function exempt(base) {
    if (base == "" || (base in listed)) return 0
    if (via) return (base in member) || (base in recordMember)
    return base == "argv" || (base in array)
}

function subscript(i,    p, k, base, sized) {
    p = T[i - 1]
    if (T[i + 1] == "[" || p == "[") return               # an attribute
    if (p in builtinType) { skipTo = partner[i]; return }  # new double[3]
    if (isName(p) && endsType(i - 2)) {                    # a declaration: its sizes, then its initializer
        k = i
        sized = isNumber(T[i + 1]) && T[i + 2] == "]"
        if (T[i + 1] == "]") sized = 2
        while (T[k] == "[" && partner[k]) k = partner[k] + 1
        if (sized == 2) sized = T[k] == "=" || T[k] == "{"
        if (sized && !(p in listed)) declare("array", i - 1)
        if (T[i - 2] == "*") declare("pointer", i - 1)
        skipTo = k - 1
        initializer(i - 1, k)
        return
    }
    if (p == ")" && isName(T[i - 2]) && (T[i - 3] == "&" || T[i - 3] == "*") && T[i - 4] == "(" && endsType(i - 5)) {
        if (isNumber(T[i + 1]) && T[i + 2] == "]" && !(T[i - 2] in listed)) declare("array", i - 2)   # int (&a)[4]
        skipTo = partner[i]
        return
    }
    if (!isName(p) && p != "this" && p != "]" && p != ")") return   # a lambda's captures
    base = indexed(i)
    if (T[baseAt - 1] == "sizeof" || (T[baseAt - 1] == "(" && T[baseAt - 2] == "sizeof")) return   # sizeof a[0]
    if (T[partner[i] + 1] ~ /^(==|!=|=)$/ && T[partner[i] + 2] == "''") return   # a text: name[0] == '\0'

    if (!exempt(base))
        position(i + 1, isNumber(T[i + 1]) && T[i + 2] == "]" ? "subscript by a number" : "subscript led by a number")
}

function name(i,    t, k, base, c, count, at, m) {
    t = T[i]
    if ((t == "at" || t == "subspan") && (T[i - 1] == "." || T[i - 1] == "->") && T[i + 1] == "(") {
        base = indexed(i - 1)
        if (!exempt(base)) position(i + 2, "at() by a number")
        return
    }
    if (t == "fmi2ValueReference") {
        if ((T[i + 1] == "(" || T[i + 1] == "{") && isNumber(T[i + 2]) && partner[i + 1] == i + 3)
            found(i + 2, "value reference by a number")
        if (T[i - 1] == "<" && T[i - 2] == "static_cast" && T[i + 1] == ">" && T[i + 2] == "(" && isNumber(T[i + 3]))
            found(i + 3, "value reference by a number")
    }
    if (t == "array" && T[i + 1] == "<" && partner[i + 1] == 0) {   # std::array<T, N> name
        for (k = i + 2; k <= n && k < i + 40 && T[k] != ">" && T[k] != ";"; ++k) c = k
        if (T[k] == ">" && isNumber(T[c]) && T[c - 1] == "," && isName(T[k + 1]) && !(T[k + 1] in listed))
            declare("array", k + 1)
    }
    if (t in accessor && T[i + 1] == "(" && partner[i + 1]) {
        k = argument(i + 1, accessor[t])
        if (k) position(k, "accessor by a number")
    } else if (!collecting && (helperKey(t) in positionArguments) && T[i + 1] == "(" && partner[i + 1]) {
        count = split(positionArguments[helperKey(t)], at, " ")
        for (m = 1; m <= count; ++m) if ((k = argument(i + 1, at[m]))) position(k, "position argument by a number")
    }
    parameter(i)
    if (T[i + 1] == "{" && (c = structOf(t)) != "" && T[i - 1] !~ /^(struct|class|union)$/) structList(c, i + 1, 0)
    if (T[i + 1] == "(" && partner[i + 1] && (helperKey(t) in structArguments)) {
        count = split(structArguments[helperKey(t)], at, " ")
        for (m = 1; m <= count; ++m)
            if ((k = argument(i + 1, at[m])) && T[k] == "{") structList(structArgument[helperKey(t), at[m]], k, 0)
    }
    if (T[i + 1] == "(" && isNumber(T[i + 2]) && (T[i + 3] == ")" || T[i + 3] == ",") && T[i - 1] == ">" &&
        closesTemplate(i - 1) && templateName == "vector" && !(t in listed))
        declare("array", i)   # std::vector<double> t(4)
    if (T[i + 1] ~ /^(=|\{|;|,|\)|:)$/ && i > 1 && endsType(i - 1) && !(T[i - 1] in statement)) {
        if ((c = declaredStruct(i - 1)) != "") varType[t] = c
        declare(T[i - 1] == "*" ? "pointer" : "scalar", i)
        if (T[i + 1] == "=" || T[i + 1] == "{") initializer(i, i + 1)
    }
}

# A helper defined in a source file is known in that file only, one defined in a header in every file.
function helperKey(f) { return current ~ /\.(c|cc|cpp)$/ ? current SUBSEP f : f }

# A parameter of a function (or of a lambda given a name) being defined: its function and place are kept
# while its body lasts, so that its use as a position makes the function's callers accountable.
function parameter(i,    o, c, scope, f, k, place, s) {
    if (parens <= openParens[depth] || T[i + 1] !~ /^(,|\)|=|\[)$/) return
    if (!(T[i - 1] in builtinType) && !isName(T[i - 1]) && T[i - 1] !~ /^(&|&&|\*|>)$/) return
    o = parenAt[parens]; c = partner[o]
    if (!c || T[o - 1] ~ /^(for|if|while|switch)$/) return
    scope = scopeOf(i)
    if (scope <= c || T[scope] != "{") return
    if (isName(T[o - 1])) f = T[o - 1]
    else if (T[o - 1] == "]" && partner[o - 1] && T[partner[o - 1] - 1] == "=" && isName(T[partner[o - 1] - 2]))
        f = T[partner[o - 1] - 2]
    else return
    place = 1
    for (k = o + 1; k < i; ++k) {
        if ((T[k] == "(" || T[k] == "[" || T[k] == "{") && partner[k]) k = partner[k]
        else if (T[k] == "<") { while (k < i && T[k] != ">") ++k }
        else if (T[k] == ",") ++place
    }
    param[T[i]] = scope
    paramFunction[T[i]] = f
    paramIndex[T[i]] = place
    if ((s = declaredStruct(i - 1)) != "") {
        varType[T[i]] = s
        if (!((helperKey(f), place) in structArgument))
            structArguments[helperKey(f)] = structArguments[helperKey(f)] " " place
        structArgument[helperKey(f), place] = s
    }
}

# The first token of argument `number` of the call whose parenthesis is at o, or 0.
function argument(o, number,    k, count) {
    count = 1
    for (k = o + 1; k < partner[o]; ++k) {
        if (count == number) return k
        while (k < partner[o] && T[k] != ",") {
            if ((T[k] == "(" || T[k] == "[" || T[k] == "{") && partner[k]) k = partner[k]
            ++k
        }
        ++count
    }
    return 0
}

# for (declaration : range) and for (int k = 3; k <= 11; ++k): the loop variable holds positions by numbers
# when the range is a list of numbers (or a watched list), or the counter starts at or is bounded by a number.
function loop(i,    o, c, k, colon, first, second, equals, list, at, count, m, start, bound) {
    o = i + 1; c = partner[o]
    if (!c) return
    loopBody = T[c + 1] == "{" ? c + 1 : opener[depth]
    for (k = o + 1; k < c; ++k) {
        if ((T[k] == "(" || T[k] == "[" || T[k] == "{") && partner[k]) { k = partner[k]; continue }
        if (T[k] == ":" && !colon && !first) colon = k
        if (T[k] == "=" && !equals && !first) equals = k
        if (T[k] == ";") { if (!first) first = k; else if (!second) second = k }
    }
    if (colon) {
        if (T[colon + 1] == "{" && partner[colon + 1] == c - 1) {
            list = listedNumbers(colon + 1, c - 1)
            if (list == "") return
            if (typeHas(colon - 1, "fmi2ValueReference")) {
                count = split(list, at, " ")
                for (m = 1; m <= count; ++m) found(at[m], "value reference by a number")
            } else bindNumbers(colon - 1, list, "positions in a list of numbers")
        } else if (watched(colon + 1) && T[colon + 2] == ")")
            bindNumbers(colon - 1, numberLines[T[colon + 1]], "")
        return
    }
    if (!second || !equals || !isName(T[equals - 1])) return
    counterStart[equals + 1] = 1   # the loop's own rule judges the counter's start
    start = isNumber(T[equals + 1]) && T[equals + 2] == ";" && T[equals + 1] !~ /^0[uUlLzZ]*$/
    for (k = first + 1; k < second; ++k)
        if (isNumber(T[k]) && ((T[k - 2] == T[equals - 1] && T[k - 1] ~ /^(<|<=|>|>=|!=)$/) ||
                               (T[k + 2] == T[equals - 1] && T[k + 1] ~ /^(<|<=|>|>=|!=)$/))) bound = k
    if (start || bound) bindNumbers(equals - 1, (start ? " " (equals + 1) : "") (bound ? " " bound : ""),
                                    "loop over positions by numbers")
}

function bindNumbers(nameAt, list, form,    at, count, m) {
    if (T[nameAt] == "]") {   # a structured binding: each name holds the numbers at its place
        count = 0
        for (m = partner[nameAt] + 1; m < nameAt; ++m) if (isName(T[m])) bindNumbers(m, atPlace(list, ++count), form)
        return
    }
    if (!isName(T[nameAt])) return
    rememberNumbers(nameAt, list, loopBody)
    if (form != "") {
        count = split(list, at, " ")
        for (m = 1; m <= count; ++m) numberForm[at[m]] = form
    }
}

# *(a + 40), *(40 + a): a pointer plus a number, whatever the pointer.
function dereference(o,    c) {
    c = partner[o]
    if (!c) return
    if (T[c - 2] == "+" && c - 3 > o) position(c - 1, "pointer plus a number")
    if (T[o + 2] == "+" && partner[o] > o + 3) position(o + 1, "pointer plus a number")
}

# x + 40, 40 + x, v.data() + 40, p += 40, v.end() - 2 where x is a pointer by what it is or how it is made.
function offset(i,    s, e, right) {
    if (!isOperand(T[i - 1])) return
    right = i + 1
    if (isNumber(T[right]) || watched(right)) {
        s = expressionStart(i - 1)
        if (!(T[s - 1] in binding) && T[s - 1] != "*" && pointerLike(s, i - 1)) position(right, "pointer plus a number")
        return
    }
    if (T[i] == "+" && isNumber(T[i - 1]) && !(T[i - 2] in binding) && T[i - 2] != "+" && T[i - 2] != "-") {
        e = expressionEnd(right)
        if (!(T[e + 1] in binding) && pointerLike(right, e)) position(i - 1, "pointer plus a number")
    }
}

# The first token of the postfix expression (a.b->c(x)[k], std::begin(v), &v[k]) that ends at j.
function expressionStart(j,    o) {
    while (j > 0) {
        if ((T[j] == ")" || T[j] == "]") && partner[j]) {
            o = partner[j]
            if (T[j] == ")" && !isOperand(T[o - 1])) { j = o; break }   # a parenthesised expression
            j = o - 1
            continue
        }
        if ((isName(T[j]) || T[j] == "this") && (T[j - 1] == "." || T[j - 1] == "->" || T[j - 1] == "::")) {
            j -= 2
            continue
        }
        break
    }
    if (T[j - 1] == "&" && !isOperand(T[j - 2])) --j
    return j
}

function expressionEnd(j) {
    if (T[j] == "&") ++j
    if (T[j] == "(" && partner[j]) return partner[j]
    while (j <= n) {
        if (T[j + 1] == "(" || T[j + 1] == "[") { if (!partner[j + 1]) return j; j = partner[j + 1]; continue }
        if (T[j + 1] == "." || T[j + 1] == "->" || T[j + 1] == "::") { j += 2; continue }
        return j
    }
    return j
}

function pointerLike(s, e,    last) {
    if (T[s] == "&") return 1
    if (T[e] == ")" && partner[e] && (T[partner[e] - 1] in pointerCall)) return 1
    if (T[e] == ")" && T[e - 1] == "(") last = T[e - 2]
    else if (isName(T[e])) last = T[e]
    else return 0
    if (s == e && ((last in numbers) || (last in scalar))) return 0   # a local number or counter, not a vector
    if (last in listed) return 1
    return s == e && (last in pointer)
}
AWK
)"

hits="$(awk -v vectors="$vector_names" -v accessors="$accessor_specs" -v records="$record_names" \
    -v nfiles=${#files[@]} "$program" \
    "${files[@]}" "${files[@]}")"

if [ -n "$hits" ]; then
    printf '%s\n' "$hits"
    echo "Positions given by bare numbers (name them from the variable table)." >&2
    exit 1
fi
exit 0
