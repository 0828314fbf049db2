// burrow-helper: starts Burrow at login.
int main()
{
    return 255;
}
