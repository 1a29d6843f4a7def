#pragma once
// One field assignment of a mod's data overrides file (".ini"), as the game
// data formats' reader returns it (`tovik::parse_data_overrides`).

#include "data_overrides.h"
