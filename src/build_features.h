// build_features: what this build lists beyond RFC 4880's system, and the
// versions of the libraries that it runs with, for "--version".
#pragma once

#include <cstdio>

// Writes the feature lines to `f`: one line naming the features built in
// ("none" in a build without them), then one line per feature saying
// whether it is there, with its libraries' versions where it is.
void write_features(FILE* f);
