#pragma once

// Time-outs of one web-service exchange, in seconds. The transport ignores
// values of 0 or less; a server record treats a negative value as not set.
struct WebTimeouts {
  int Connect;
  int Send;
  int Receive;
};
