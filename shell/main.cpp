// Entry point: start-up, then the main menu.
int main() { return 0; }
