/* The one AES-128 key of encrypted table files. The library decrypts with its expanded schedule, and the
 * table_encrypt command encrypts with the same schedule: files encrypted for the library use this key. */
#ifndef VEK_TABLE_KEY_H
#define VEK_TABLE_KEY_H

#include <stdint.h>

static const uint8_t kVekTableFileKey[16] = {'Q', 'o', 'r', 'v', 'a', '-', 'D', 'C',
                                             'T', '-', 't', 'a', 'b', 'l', 'e', 's'};

#endif
