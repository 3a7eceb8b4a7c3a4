#pragma once
// Settings of the process that must be made before the application object exists.

namespace rf::platform {

// Called first thing in every program's main. On Windows it turns off Qt's compiled
// regular expressions: with MinGW's thread-local storage, the per-thread stack they keep is
// freed after the runtime has torn the ending thread down, which crashed the program whenever
// one of its workers (backup, health check, product list) ended. Matching stays the same,
// interpreted; our patterns run on short texts. Elsewhere it does nothing.
void prepare_process();

} // namespace rf::platform
