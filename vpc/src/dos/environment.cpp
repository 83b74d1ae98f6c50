// The environment a program on the virtual PC starts with.
#include <cstdlib>

#include "vpc/options.h"

namespace vpc {

void use_default_blaster() { setenv("BLASTER", default_blaster, 0); }

} // namespace vpc
