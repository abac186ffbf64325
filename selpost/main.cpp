// selpost: fills a single-sheet table with group totals and a picture from the
// host's job file, and saves it over the template.
#include "selpost/selpost_fill.h"

int main(int argc, char** argv) {
  return qy::RunProgramFrame(qy::selpost::SelpostFrame(), qy::selpost::FillSelpostTable, argc, argv);
}
