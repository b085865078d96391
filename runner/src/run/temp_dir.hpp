// Removal of the fresh folder that testrun::temp_dir made, for the paths by which the runner
// ends the process without running static destructors.
#pragma once

namespace testrun {

// Removes the fresh folder and everything in it, when one was made; never throws. Another
// thread still making the folder at this moment leaves it in place.
void remove_fresh_temp_dir() noexcept;

}  // namespace testrun
