/* An integer division by zero in code built without unwind information, as hand-written or generated code of a
 * master's may be: no frame walk can follow a trap out of it. The processor's division itself, so that no compiler
 * or sanitizer stops it before it traps. */
void DivideWithoutUnwindInformation(void) {
    int quotient = 7;
    const int zero = 0;
    __asm__ volatile("cltd\n\tidivl %[divisor]" : "+a"(quotient) : [divisor] "r"(zero) : "edx", "cc");
}
