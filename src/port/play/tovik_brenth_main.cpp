// TovikBrenth: the game's program. It starts the play session, which is not
// built yet: until it is, the program says so and ends with status 1.

#include "standard_error.h"

int main() {
    tovik::write_standard_error(
        "TovikBrenth: the play session is not built into this version yet.\n");
    return 1;
}
