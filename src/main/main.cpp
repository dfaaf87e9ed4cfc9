/*
 * Hands over to application_entry with the game's callbacks; its result becomes the exit code.
 */
#include "game/application_callbacks.h"
#include "system/application.h"

int main(int argc, char** argv)
{
    return zarel::application_entry(argc, argv, zarel::game_init_callback, zarel::game_shutdown_callback,
                                    zarel::game_engine_services());
}
