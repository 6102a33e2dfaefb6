/* The one AES-128 key of encrypted table files. The library decrypts with its expanded schedule, and the
 * table_encrypt command encrypts with the same schedule: files encrypted for the library use this key. */
#ifndef VEK_TABLE_KEY_H
#define VEK_TABLE_KEY_H

#include <stdint.h>

/* constexpr in C++, so that the schedule is expanded at compile time by every compiler. */
#ifdef __cplusplus
#define VEK_TABLE_KEY_STORAGE static constexpr
#else
#define VEK_TABLE_KEY_STORAGE static const
#endif

VEK_TABLE_KEY_STORAGE uint8_t kVekTableFileKey[16] = {'Q', 'o', 'r', 'v', 'a', '-', 'D', 'C',
                                                      'T', '-', 't', 'a', 'b', 'l', 'e', 's'};

#endif
