// Placeholder until linking lands: keeps the tree linking.
#include "backend/link.h"

namespace vesk {
uint32_t Link() { return 0; }
}  // namespace vesk
