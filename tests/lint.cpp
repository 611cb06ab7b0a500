// Placeholder until the checks land.
int main() { return 0; }
