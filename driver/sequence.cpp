#include "sequence.h"
