procedure Variable1OnCalc(var Value: Variant);
var
  Taxa: Double;
begin
  if VarIsNull(PipeMaster['VALOR']) then
    Exit;
  case Round(PipeMaster['VALOR']) of
    0..10: Taxa := 0.01;
    11, 12, 13: Taxa := 0.02;
  else
    Taxa := Percentual;
  end;
  Value := Value + PipeMaster['VALOR'] * Taxa;
  Total := Total + Value;
  Label1.Caption := FormatFloat('#,##0.00', Total) + ' ' + Dobro(Value);
end;
%%
var Total: Double;
const Percentual = 0.05;
%%
function Dobro(X: Variant): String;
begin
  Result := FloatToStr(X * 2);
end;
