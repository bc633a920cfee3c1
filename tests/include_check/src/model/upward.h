// A model header that includes a front-end header: the include check must report it.
#pragma once
#include "model/space.h"
#include "frontend/lexer.h"
