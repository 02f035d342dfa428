procedure Variable1OnCalc(var Value: Variant);
var I, N: Integer; S: String; A, M, D: Integer;
begin
  S := '';
  for I := 10 downto 1 do begin
    if I mod 2 = 0 then continue;
    S := S + IntToStr(I) + #13#10;
  end;
  while N < 5 do Inc(N);
  repeat Dec(N, 2) until N <= 0;
  DecodeDate(Report.PrintDateTime, A, M, D);
  Memo1.Lines.Clear;
  Memo1.Lines.Add(Copy(Trim(S), 1, 3) + UpperCase('ção') + StringOfChar('*', 3));
  Label1.Font.Bold := Pos('1', S) > 0;
  Label1.Visible := not (Null = 1) xor True;
  Value := IfThen(Report.Page = Report.PageCount, Chr(65 + Ord('a') mod 26), 'x');
  { comentário } (* outro *) // fim
end;
