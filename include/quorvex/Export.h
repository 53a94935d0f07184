#pragma once

// Symbols are hidden by default; only what carries QX_EXPORT leaves a library.
#define QX_EXPORT __attribute__((visibility("default")))
