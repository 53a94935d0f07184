#include "InternetTestSupport.h"
