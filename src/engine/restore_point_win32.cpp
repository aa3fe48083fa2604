// The restore-point calls, until restore points are written: none is made, and the step log says
// so.
#include "engine/restore_point.h"

namespace engine {

bool CreateRestorePoint() { return false; }
bool CommitRestorePoint() { return false; }

}  // namespace engine
