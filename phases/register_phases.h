// Installs every phase model's operations on the solid-table rows it serves.
#pragma once

namespace orv {

void registerPhaseModels();

}  // namespace orv
