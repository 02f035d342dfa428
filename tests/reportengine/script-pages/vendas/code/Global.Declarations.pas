var
  Contador: Integer;
