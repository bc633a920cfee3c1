// UnifyHT propagation, a step of linking.
#pragma once

namespace vesk {

// Sets UnifyHT flags over the goal and the rules until a pass changes nothing.
void PropagateUnifyHT();

}  // namespace vesk
