// Defines one global integer, zero at start, and nothing else.
int sagewell_placeholder = 0;
