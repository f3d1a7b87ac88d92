/* A library for the run-time loading tests. */
int dravlin_tiny_answer(void) { return 42; }
