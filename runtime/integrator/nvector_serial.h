// Vector handle with its own operation table, and the serial (one contiguous array) implementation.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Defines vectors whose operations are looked up at run time: a handle points to its content and
// to its own table, and the generic functions call through the table of one operand. The _Serial
// functions match the slot signatures and fill them for vectors held in one array of doubles. A
// vector starts from a serial constructor or as a clone of another and ends in a destroy call,
// which releases its table too. The NV_ macros bypass the table and cast the content straight to
// the serial layout.
typedef struct _generic_N_Vector* N_Vector;
typedef struct _generic_N_Vector_Ops* N_Vector_Ops;

// Slot order of the operation table; a clone copies all slots.
struct _generic_N_Vector_Ops {
    // The serial table is initialised by position, so a slot added or moved here has to change
    // there as well. Neighbours such as nvprod and nvdiv share a signature, and the compiler would
    // accept them in the wrong order.
    N_Vector (*nvclone)(N_Vector w);
    N_Vector (*nvcloneempty)(N_Vector w);
    void (*nvdestroy)(N_Vector v);
    void (*nvspace)(N_Vector v, int* lrw, int* liw);
    double* (*nvgetarraypointer)(N_Vector v);
    void (*nvsetarraypointer)(double* data, N_Vector v);
    void (*nvlinearsum)(double a, N_Vector x, double b, N_Vector y, N_Vector z);
    void (*nvconst)(double c, N_Vector z);
    void (*nvprod)(N_Vector x, N_Vector y, N_Vector z);
    void (*nvdiv)(N_Vector x, N_Vector y, N_Vector z);
    void (*nvscale)(double c, N_Vector x, N_Vector z);
    void (*nvabs)(N_Vector x, N_Vector z);
    void (*nvinv)(N_Vector x, N_Vector z);
    void (*nvaddconst)(N_Vector x, double b, N_Vector z);
    double (*nvdotprod)(N_Vector x, N_Vector y);
    double (*nvmaxnorm)(N_Vector x);
    double (*nvwrmsnorm)(N_Vector x, N_Vector w);
    double (*nvwrmsnormmask)(N_Vector x, N_Vector w, N_Vector id);
    double (*nvmin)(N_Vector x);
    double (*nvwl2norm)(N_Vector x, N_Vector w);
    double (*nvl1norm)(N_Vector x);
    void (*nvcompare)(double c, N_Vector x, N_Vector z);
    int (*nvinvtest)(N_Vector x, N_Vector z);
    int (*nvconstrmask)(N_Vector c, N_Vector x, N_Vector m);
    double (*nvminquotient)(N_Vector num, N_Vector denom);
};

struct _generic_N_Vector {
    // Untyped, so the table and the content must belong together: the serial routines cast this to
    // _N_VectorContent_Serial without a check.
    void* content;
    // Belongs to this vector alone, so replacing a slot affects it and its later clones but no
    // existing vector.
    N_Vector_Ops ops;
};

typedef struct _N_VectorContent_Serial {
    int length;
    // 1 when destroying the vector also frees data; 0 for an empty vector or one wrapped around
    // the caller's array.
    int own_data;
    // Null until data is attached, and it stays null when the length is 0 or less.
    double* data;
}* N_VectorContent_Serial;

// Generic operations: dispatch through one operand's table.
N_Vector N_VClone(N_Vector w);
N_Vector N_VCloneEmpty(N_Vector w);
// Accepts null, unlike the other generic calls, which read their operand's table straight away.
void N_VDestroy(N_Vector v);
void N_VSpace(N_Vector v, int* lrw, int* liw);
double* N_VGetArrayPointer(N_Vector v);
void N_VSetArrayPointer(double* data, N_Vector v);
void N_VLinearSum(double a, N_Vector x, double b, N_Vector y, N_Vector z);
void N_VConst(double c, N_Vector z);
void N_VProd(N_Vector x, N_Vector y, N_Vector z);
void N_VDiv(N_Vector x, N_Vector y, N_Vector z);
void N_VScale(double c, N_Vector x, N_Vector z);
void N_VAbs(N_Vector x, N_Vector z);
void N_VInv(N_Vector x, N_Vector z);
void N_VAddConst(N_Vector x, double b, N_Vector z);
double N_VDotProd(N_Vector x, N_Vector y);
double N_VMaxNorm(N_Vector x);
double N_VWrmsNorm(N_Vector x, N_Vector w);
double N_VWrmsNormMask(N_Vector x, N_Vector w, N_Vector id);
double N_VMin(N_Vector x);
double N_VWL2Norm(N_Vector x, N_Vector w);
double N_VL1Norm(N_Vector x);
void N_VCompare(double c, N_Vector x, N_Vector z);
int N_VInvTest(N_Vector x, N_Vector z);
int N_VConstrMask(N_Vector c, N_Vector x, N_Vector m);
double N_VMinQuotient(N_Vector num, N_Vector denom);

// Gives null if count is not positive or any clone fails, with nothing left allocated in the
// latter case.
N_Vector* N_VCloneVectorArray(int count, N_Vector w);
N_Vector* N_VCloneEmptyVectorArray(int count, N_Vector w);
void N_VDestroyVectorArray(N_Vector* vs, int count);

// Serial constructors and array routines.
N_Vector N_VNewEmpty_Serial(int length);
N_Vector N_VNew_Serial(int length);
// Wraps the caller's array without copying it or taking ownership.
N_Vector N_VMake_Serial(int length, double* data);
N_Vector* N_VCloneVectorArray_Serial(int count, N_Vector w);
N_Vector* N_VCloneEmptyVectorArray_Serial(int count, N_Vector w);
void N_VDestroyVectorArray_Serial(N_Vector* vs, int count);
void N_VPrint_Serial(N_Vector x);

// Serial implementations of the table slots.
N_Vector N_VClone_Serial(N_Vector w);
N_Vector N_VCloneEmpty_Serial(N_Vector w);
void N_VDestroy_Serial(N_Vector v);
void N_VSpace_Serial(N_Vector v, int* lrw, int* liw);
double* N_VGetArrayPointer_Serial(N_Vector v);
void N_VSetArrayPointer_Serial(double* data, N_Vector v);
void N_VLinearSum_Serial(double a, N_Vector x, double b, N_Vector y, N_Vector z);
void N_VConst_Serial(double c, N_Vector z);
void N_VProd_Serial(N_Vector x, N_Vector y, N_Vector z);
void N_VDiv_Serial(N_Vector x, N_Vector y, N_Vector z);
void N_VScale_Serial(double c, N_Vector x, N_Vector z);
void N_VAbs_Serial(N_Vector x, N_Vector z);
void N_VInv_Serial(N_Vector x, N_Vector z);
void N_VAddConst_Serial(N_Vector x, double b, N_Vector z);
double N_VDotProd_Serial(N_Vector x, N_Vector y);
double N_VMaxNorm_Serial(N_Vector x);
double N_VWrmsNorm_Serial(N_Vector x, N_Vector w);
double N_VWrmsNormMask_Serial(N_Vector x, N_Vector w, N_Vector id);
double N_VMin_Serial(N_Vector x);
double N_VWL2Norm_Serial(N_Vector x, N_Vector w);
double N_VL1Norm_Serial(N_Vector x);
void N_VCompare_Serial(double c, N_Vector x, N_Vector z);
int N_VInvTest_Serial(N_Vector x, N_Vector z);
int N_VConstrMask_Serial(N_Vector c, N_Vector x, N_Vector m);
double N_VMinQuotient_Serial(N_Vector num, N_Vector denom);

#ifdef __cplusplus
}
#endif

// Element access of a serial vector (the content of every vector in this system is serial).
#define NV_CONTENT_S(v) ((N_VectorContent_Serial)((v)->content))
#define NV_LENGTH_S(v) (NV_CONTENT_S(v)->length)
// Expands to an assignable expression, which the constructors use to attach the array.
#define NV_DATA_S(v) (NV_CONTENT_S(v)->data)
#define NV_OWN_DATA_S(v) (NV_CONTENT_S(v)->own_data)
// Performs no bounds check; i must lie in 0 to length - 1.
#define NV_Ith_S(v, i) (NV_DATA_S(v)[i])
