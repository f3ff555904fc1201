// The choices a download run is made with, as values.
#pragma once

namespace moque {

// The values are the stored settings ("cm2", "cm3") and the order of the choices in the
// window; None is no choice, as after a stored value out of range.
enum class NameMode { None = -1, Sequence = 0, FileName = 1, Title = 2 };
enum class DuplicatePolicy { None = -1, Rename = 0, Overwrite = 1, Skip = 2 };

}  // namespace moque
