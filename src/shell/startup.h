#pragma once

namespace rf {

// The whole life of the program, from the data folder to the end of the event loop.
int run_app(int argc, char** argv);

}  // namespace rf
