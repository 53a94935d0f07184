#pragma once

namespace qxws {
int RunDemo(int argc, char** argv);
}
