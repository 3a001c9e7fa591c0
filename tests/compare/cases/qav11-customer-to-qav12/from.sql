-- A customer without a credit limit: the column becomes NOT NULL only once the rows hold a value.
update public.khach_hang set han_muc_no = null where ma_kh = 'KH002';
