/* String functions of the models (character positions are 1-based). */
#ifndef QORVA_MODELICA_STRINGS_H
#define QORVA_MODELICA_STRINGS_H

#ifdef __cplusplus
extern "C" {
#endif

int ModelicaStrings_length(const char* string);
/* Characters startIndex .. endIndex; 1 <= startIndex <= endIndex <= length, else an error is raised. */
const char* ModelicaStrings_substring(const char* string, int startIndex, int endIndex);
/* 1 less, 2 equal, 3 greater. */
int ModelicaStrings_compare(const char* string1, const char* string2, int caseSensitive);
/* Position of the first character at or after i that is not white space (length + 1 when none). */
int ModelicaStrings_skipWhiteSpace(const char* string, int i);

#ifdef __cplusplus
}
#endif

#endif
