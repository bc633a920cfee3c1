// The workbench's state: one piece per part (what the views show, the options, the two
// texts, the run with its histories), each written only by its part. Readable by tests.
#pragma once
#include "workbench/options_page.h"
#include "workbench/stepping.h"
#include "workbench/text_files.h"
#include "workbench/views.h"
#include "workbench/workbench.h"

namespace vesk::wb {

struct Workbench::State : ViewsState, OptionsState, FilesState, SteppingState {};

}  // namespace vesk::wb
