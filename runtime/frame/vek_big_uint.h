/* Exact time grid: unsigned 96-bit counts of a resolution (three 32-bit limbs, least significant first) and
 * their signed form. A violated precondition is reported with its check text to the current instance and
 * unwinds the running callback. */
#ifndef VEK_BIG_UINT_H
#define VEK_BIG_UINT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEK_big_uint_size 3
#define VEK_big_uint_max 0xFFFFFFFFu

typedef struct VEK_big_uint {
    uint32_t v[VEK_big_uint_size];
} VEK_big_uint;

typedef struct VEK_big_int {
    uint32_t v[VEK_big_uint_size]; /* magnitude */
    int32_t sign;                  /* +1 or -1 */
} VEK_big_int;

void VEK_big_uint_zero(VEK_big_uint* v);
void VEK_big_uint_set_max(VEK_big_uint* v);
void VEK_big_uint_copy(VEK_big_uint* dst, const VEK_big_uint* src);
void VEK_big_uint_from_real(VEK_big_uint* count, double value, double res);
double VEK_big_uint_to_real(const VEK_big_uint* count, double res);
double VEK_big_uint_max_to_real(double res);
/* 1 when the largest count at resolution res (positive and finite) is a finite double, else 0. */
int32_t VEK_big_uint_max_representable(double res);
void VEK_big_uint_add(VEK_big_uint* a, const VEK_big_uint* b);
void VEK_big_uint_add_saturating(VEK_big_uint* a, const VEK_big_uint* b);
void VEK_big_uint_sub(VEK_big_uint* a, const VEK_big_uint* b);
void VEK_big_uint_increment(VEK_big_uint* v);
void VEK_big_uint_decrement(VEK_big_uint* v);
void VEK_big_uint_div_real(VEK_big_uint* count, double divisor);
int32_t VEK_big_uint_equal(const VEK_big_uint* a, const VEK_big_uint* b);
int32_t VEK_big_uint_less(const VEK_big_uint* a, const VEK_big_uint* b);
int32_t VEK_big_uint_greater(const VEK_big_uint* a, const VEK_big_uint* b);
int32_t VEK_big_uint_is_zero(const VEK_big_uint* v);
int32_t VEK_big_uint_greater_one(const VEK_big_uint* v);

void VEK_big_int_zero(VEK_big_int* v);
void VEK_big_int_set_max(VEK_big_int* v);
void VEK_big_int_from_uint(VEK_big_int* dst, const VEK_big_uint* src);
void VEK_big_int_from_real(VEK_big_int* count, double value, double res);
double VEK_big_int_to_real(const VEK_big_int* count, double res);
void VEK_big_int_add_uint(VEK_big_int* a, const VEK_big_uint* b);
void VEK_big_int_sub_uint(VEK_big_int* a, const VEK_big_uint* b);

/* Serialised counter array: n (int32 LE), 3 (int32 LE), then 3 LE limbs per counter; 8 + 12 n bytes. */
size_t VEK_big_uint_serialized_size(int32_t n);
void VEK_big_uint_serialize(const VEK_big_uint* counters, int32_t n, uint8_t* out);
/* Reads n counters from in (available bytes); returns 0, or -1 when the block is short or its counts differ
 * from n and 3 (counters are then left unchanged). */
int32_t VEK_big_uint_deserialize(VEK_big_uint* counters, int32_t n, const uint8_t* in, size_t available);

#ifdef __cplusplus
}
#endif

#endif
