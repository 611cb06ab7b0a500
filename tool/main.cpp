// Placeholder until the stand-in tool lands.
int main() { return 0; }
