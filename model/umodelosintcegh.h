// umodelosintcegh: the series data file and the CEGH synthesiser model.
#pragma once

#include "model/tmodelocegh.h"
#include "model/tseriesdedatos.h"
