// The small library that the load-and-close loop opens and closes: nothing but itself, so that each load maps it
// and each close unmaps it.
extern "C" __attribute__((visibility("default"))) int qorva_load_probe() { return 1; }
