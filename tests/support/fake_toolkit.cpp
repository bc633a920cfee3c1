#include "support/fake_toolkit.h"
