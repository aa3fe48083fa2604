// A tiny program whose imports can be bound.
#include "core/win32.h"

int main() { return static_cast<int>(GetTickCount() & 0); }
