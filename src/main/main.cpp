#include "system/application.h"

int main(int argc, char** argv) { return zarel::application_entry(argc, argv); }
