// Computed fingerprints and key IDs of key packets (the modern listing).
#include "vorpex.h"

void key_public_begin() {}

void key_public_end(int) {}
