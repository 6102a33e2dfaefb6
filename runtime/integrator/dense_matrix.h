// Dense column-major matrices with their own LU factorisation, and the small-dense routines beneath them.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Element (i, j) is data[j][i]; the columns lie in one block of M*N doubles.
typedef struct _DenseMat {
    int M;
    int N;
    double** data;
}* DenseMat;

DenseMat DenseAllocMat(int M, int N);
int* DenseAllocPiv(int N);
int DenseGETRF(DenseMat A, int* p);
void DenseGETRS(DenseMat A, int* p, double* b);
void DenseZero(DenseMat A);
void DenseCopy(DenseMat A, DenseMat B);
void DenseScale(double c, DenseMat A);
void DenseAddI(DenseMat A);
void DenseFreeMat(DenseMat A);
void DenseFreePiv(int* p);
void DensePrint(DenseMat A);

double** denalloc(int m, int n);
int denGETRF(double** a, int m, int n, int* p);
void denGETRS(double** a, int n, int* p, double* b);
void denzero(double** a, int m, int n);
void dencopy(double** a, double** b, int m, int n);
void denscale(double c, double** a, int m, int n);
void denaddI(double** a, int n);
void denfree(double** a);
void denprint(double** a, int m, int n);

#ifdef __cplusplus
}
#endif

#define DENSE_ELEM(A, i, j) ((A)->data[j][i])
#define DENSE_COL(A, j) ((A)->data[j])
