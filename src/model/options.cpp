#include "model/options.h"

namespace vesk {

Options& CurrentOptions() {
  static Options options;
  return options;
}

}  // namespace vesk
