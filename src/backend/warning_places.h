// The places of the warnings that linking counts.
#pragma once

namespace vesk {

// After a successful link: records the place of every call that no definition can match
// (the goal's first, then the rules' in definition order), beside the error list.
void PlaceUnresolvedCalls();

}  // namespace vesk
