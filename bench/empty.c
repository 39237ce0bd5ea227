/* The start-up floor: a C program that returns at once. */
int main(void) { return 0; }
