/* AES-128 block decryption (FIPS-197 inverse cipher, Nr = 10) for encrypted table files, with the key
 * schedule of the library's table key. States are 16 bytes in input order (column-major). */
#ifndef VEK_AES_H
#define VEK_AES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEK_AES_BLOCK_SIZE 16
#define VEK_AES_ROUNDS 10
#define VEK_AES_SCHEDULE_SIZE 176 /* eleven round keys of 16 bytes, round key 0 first */

/* The expanded schedule of the table key (vek_table_key.h). */
extern const uint8_t VekTableKeySchedule[VEK_AES_SCHEDULE_SIZE];

void AesExpandKey(const uint8_t key[16], uint8_t schedule[VEK_AES_SCHEDULE_SIZE]);
void AesDecryptBlock(const uint8_t in[16], const uint8_t schedule[VEK_AES_SCHEDULE_SIZE], uint8_t out[16]);

/* Steps of the inverse cipher. */
void AesInvShiftRows(uint8_t state[16]);
void AesInvSubBytes(uint8_t* buffer, size_t length);
void AesInvMixColumn(uint8_t column[4]);
void AesInvMixColumns(uint8_t state[16]);
void AesXorBytes(uint8_t* target, const uint8_t* source, size_t length);
void AesAddRoundKey(uint8_t state[16], const uint8_t schedule[VEK_AES_SCHEDULE_SIZE], int round);

/* The forward S-box (256 bytes), for the key expansion and the encrypting command. */
const uint8_t* AesSBox(void);

#ifdef __cplusplus
}
#endif

#endif
