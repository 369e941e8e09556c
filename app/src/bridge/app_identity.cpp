#include "bridge/app_identity.h"
