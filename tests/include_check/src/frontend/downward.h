// A front-end header that includes a model header, as it may.
#pragma once
#include "model/upward.h"
